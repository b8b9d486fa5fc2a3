#include "ports/bluetooth/BlueTooth.h"

namespace quillon {

int CBlueTooth::FindRadios() {
  m_radios = BluetoothStack().FindRadios();
  return static_cast<int>(m_radios.size());
}

int CBlueTooth::KeepPrinters(const std::optional<std::vector<RemoteDev>>& found) {
  m_devices.clear();
  if (!found) return -1;
  for (const RemoteDev& device : *found)
    if (m_wanted ? device.address == *m_wanted : IsPrinterName(device.name)) m_devices.push_back(device);
  return static_cast<int>(m_devices.size());
}

int CBlueTooth::LookupDevices() {
  m_devices.clear();
  return KeepPrinters(BluetoothStack().KnownDevices());
}

int CBlueTooth::InquireDevices(const std::string& radio, const BtSearchFlags& flags, int timeoutMultiplier) {
  m_devices.clear();
  return KeepPrinters(BluetoothStack().InquireDevices(radio, flags, timeoutMultiplier));
}

}  // namespace quillon
