#pragma once
// The serial ports that appear while a provisioning run watches: new hardware ports and
// virtual printers that announce themselves. The ports present when the watch starts are
// left alone; a port that goes away and comes back is a new arrival (another printer).
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "provision/PortMatch.h"

namespace quillon::provision {

class PortArrivals {
 public:
  using Lister = std::function<std::vector<std::string>()>;
  // By default the machine's serial ports and announced virtual printers.
  PortArrivals();
  // Those, and the USB printers whose IDs the match names (usb:PATH).
  explicit PortArrivals(const PortMatch& match);
  explicit PortArrivals(Lister lister);

  // Takes the ports present now as the ones to leave alone.
  void Start();
  // The ports that appeared since the last call, in the order they are listed.
  std::vector<std::string> Poll();

 private:
  Lister lister_;
  std::set<std::string> present_;
};

}  // namespace quillon::provision
