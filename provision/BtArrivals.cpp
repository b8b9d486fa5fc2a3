/*
 * Turns one search round's device list into the ports to take and the strangers to report, by
 * comparing it with the sets kept from earlier rounds.
 */
#include "provision/BtArrivals.h"

#include "ports/bluetooth/BlueTooth.h"
#include "ports/bluetooth/BtAddress.h"

namespace quillon::provision {

BtArrivals::Seen BtArrivals::Round(const std::vector<RemoteDev>& devices) {
  Seen seen;
  std::set<std::string> listed;
  for (const RemoteDev& device : devices) {
    const std::string port = "bt:" + FormatBtAddress(device.address);
    if (!listed.insert(port).second || device.name.empty()) continue;
    if (!IsPrinterName(device.name, printerName_)) {
      if (told_.insert(port).second) seen.ignored.push_back({port, device.name});
      continue;
    }
    // Looks at the round before, since listed_ is replaced only after the loop; a device still
    // without a name counts as listed too.
    const bool cameBack = !listed_.count(port);
    if (taken_.insert(port).second || (cameBack && failed_(port))) seen.taken.push_back(port);
  }
  listed_ = std::move(listed);
  return seen;
}

}  // namespace quillon::provision
