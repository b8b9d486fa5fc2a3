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
  return KeepPrinters(BluetoothStack().KnownDevices());
}

int CBlueTooth::InquireDevices(const std::string& radio, const BtSearchFlags& flags, int timeoutMultiplier) {
  devices_.clear();
  return KeepPrinters(BluetoothStack().InquireDevices(radio, flags, timeoutMultiplier));
}

}  // namespace quillon
