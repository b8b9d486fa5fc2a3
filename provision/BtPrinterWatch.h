#pragma once
// Watching for Bluetooth printers: the radio searches round after round on a thread of its
// own, so a watch that polls takes each round's printers at once and never waits for the
// radio (a round lasts seconds; Ctrl-C is answered between polls).
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/RemoteDev.h"
#include "provision/BtArrivals.h"

namespace quillon::provision {

class BtPrinterWatch {
 public:
  // Short rounds: BlueZ keeps listing what an earlier round found, so a short round loses
  // nothing, and the watch ends at most one round after it is told to.
  static constexpr int kRoundMultiplier = 3;  // x 1.28 s
  // After a round that could not search, before the next try.
  static constexpr int kRetryMs = 1000;

  struct Hooks {
    // Adds the printer on the port to the run: its index, or none when it cannot be.
    std::function<std::optional<std::size_t>(const std::string& port)> take;
    // Whether the printer at the index was provisioned, once it has ended.
    std::function<std::optional<bool>(std::size_t index)> outcome;
    std::function<void(const std::string& port, const std::string& name)> ignored;
    // A round could not search (the radio went away, BlueZ refused); said once until one can.
    std::function<void()> searchFailed;
  };

  // Starts searching on the radio for printers that announce the name.
  BtPrinterWatch(std::string radio, std::string printerName, Hooks hooks, int multiplier = kRoundMultiplier);
  ~BtPrinterWatch();  // stops, and waits for the round under way
  BtPrinterWatch(const BtPrinterWatch&) = delete;
  BtPrinterWatch& operator=(const BtPrinterWatch&) = delete;

  // Takes the printers of the rounds finished since the last call.
  void Poll();
  // No round starts after this one; does not wait.
  void Stop();

 private:
  void Search(const std::string& radio, int multiplier);

  Hooks hooks_;
  BtArrivals arrivals_;
  std::map<std::string, std::size_t> indexes_;  // each port's newest printer
  bool failing_ = false;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::vector<std::optional<std::vector<RemoteDev>>> rounds_;  // finished, not polled yet
  std::thread thread_;
};

}  // namespace quillon::provision
