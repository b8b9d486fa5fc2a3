#pragma once
// The new ports a watch takes, under the names its patterns know them by, and the new ports
// it leaves alone. The kernel makes a tty before udev makes the links that name it, so an
// arrival that matches nothing is looked at again for a few polls before it is left alone.
#include <string>
#include <utility>
#include <vector>

#include "provision/PortArrivals.h"
#include "provision/PortMatch.h"

namespace quillon::provision {

class MatchedArrivals {
 public:
  // How many polls an unmatched arrival waits for a link that matches.
  static constexpr int kPollsForLinks = 5;

  MatchedArrivals(PortArrivals arrivals, PortMatch match) : arrivals_(std::move(arrivals)), match_(std::move(match)) {}

  // Takes the ports present now as the ones to leave alone.
  void Start() { arrivals_.Start(); }

  struct Seen {
    std::vector<std::string> taken;    // by their matched names
    std::vector<std::string> ignored;  // by their own; each said once
  };
  Seen Poll();

 private:
  PortArrivals arrivals_;
  PortMatch match_;
  // Arrivals not matched yet, in the order they came, and the polls they waited.
  std::vector<std::pair<std::string, int>> unmatched_;
};

}  // namespace quillon::provision
