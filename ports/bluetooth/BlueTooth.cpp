#include "ports/bluetooth/BlueTooth.h"

namespace quillon {

int CBlueTooth::FindRadios() {
  radios_ = BluetoothStack().FindRadios();
  return static_cast<int>(radios_.size());
}

int CBlueTooth::KeepPrinters(const std::optional<std::vector<RemoteDev>>& found) {
  devices_.clear();
  if (!found) return -1;
  for (const RemoteDev& device : *found)
    if (wanted_ ? device.address == *wanted_ : IsPrinterName(device.name, printerName_)) devices_.push_back(device);
  return static_cast<int>(devices_.size());
}

int CBlueTooth::LookupDevices() {
  devices_.clear();
  const int known = KeepPrinters(BluetoothStack().KnownDevices());
  if (known != 0 || !wanted_) return known;
  // BlueZ forgets a device it has not paired with half a minute after the search that found
  // it, so a printer named by its address after a scan may be gone from what it knows.
  const std::vector<std::string> radios = BluetoothStack().FindRadios();
  if (radios.empty()) return known;
  BtSearchFlags flags;
  return KeepPrinters(BluetoothStack().InquireDevices(radios.front(), flags, kWantedSearchMultiplier));
}

int CBlueTooth::InquireDevices(const std::string& radio, const BtSearchFlags& flags, int timeoutMultiplier) {
  devices_.clear();
  return KeepPrinters(BluetoothStack().InquireDevices(radio, flags, timeoutMultiplier));
}

}  // namespace quillon
