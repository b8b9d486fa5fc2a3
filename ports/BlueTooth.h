#pragma once
// The discovery half of the Bluetooth link: local radios and the printers found by name.
#include <string>
#include <vector>

#include "ports/BluetoothStack.h"
#include "ports/RemoteDev.h"

namespace quillon {

class CBlueTooth {
 public:
  // Rebuilds the radio list; returns its length.
  int FindRadios();
  // Printers among the devices the stack already knows; -1 when the lookup did not start.
  int LookupDevices();
  // Printers found by a live search on the radio; -1 when the search did not start.
  int InquireDevices(const std::string& radio, const BtSearchFlags& flags, int timeoutMultiplier);

  const std::vector<std::string>& Radios() const { return m_radios; }
  const std::vector<RemoteDev>& Devices() const { return m_devices; }

 private:
  int KeepPrinters(const std::optional<std::vector<RemoteDev>>& found);

  std::vector<std::string> m_radios;
  std::vector<RemoteDev> m_devices;
};

// Whether a device's announced name is the configured printer name, letter case aside.
bool IsPrinterName(const std::string& name);

}  // namespace quillon
