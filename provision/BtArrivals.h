#pragma once
// The Bluetooth printers a watch takes, one search round after another: every device that
// announces the printer's name, found before the watch began or since, taken under the port
// "bt:ADDRESS". An address is taken once while it stays among the devices the stack lists; a
// printer that was not provisioned is taken again once it has left that list and come back
// (switched off long enough for the stack to forget it, then on). A device with another name
// is said once; one without a name yet is waited for, since a name is learnt after the device.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/RemoteDev.h"

namespace quillon::provision {

class BtArrivals {
 public:
  // Whether the printer taken under the port ended without being provisioned.
  using Failed = std::function<bool(const std::string& port)>;
  BtArrivals(std::string printerName, Failed failed)
      : printerName_(std::move(printerName)), failed_(std::move(failed)) {}

  struct Stranger {
    std::string port;
    std::string name;
  };
  struct Seen {
    std::vector<std::string> taken;  // ports, in the round's order
    std::vector<Stranger> ignored;   // each said once
  };
  // Sorts the devices one round listed.
  Seen Round(const std::vector<RemoteDev>& devices);

 private:
  std::string printerName_;
  Failed failed_;
  std::set<std::string> taken_;
  std::set<std::string> listed_;  // by the round before
  std::set<std::string> told_;
};

}  // namespace quillon::provision
