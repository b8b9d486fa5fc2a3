#pragma once
// The discovery half of the Bluetooth link: local radios and the printers found by name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/AppConfig.h"
#include "base/RemoteDev.h"
#include "ports/bluetooth/BluetoothStack.h"

namespace quillon {

class CBlueTooth {
 public:
  // Rebuilds the radio list; returns its length.
  int FindRadios();
  // Printers among the devices the stack already knows; -1 when the lookup did not start.
  // A printer wanted by its address that the stack no longer knows is searched for, briefly.
  int LookupDevices();

  // 8 x 1.28 s: a printer in range answers the first inquiry.
  static constexpr int kWantedSearchMultiplier = 8;
  // Printers found by a live search on the radio; -1 when the search did not start.
  int InquireDevices(const std::string& radio, const BtSearchFlags& flags, int timeoutMultiplier);

  // Keeps the devices announcing this name, letter case aside (KELVANE unless set).
  void SetPrinterName(std::string name) { printerName_ = std::move(name); }
  const std::string& PrinterName() const { return printerName_; }
  // Keeps the device at this address, whatever it is called now (a printer renamed by a
  // technician stays reachable), instead of the devices with the printer's name.
  void SetWantedAddress(std::optional<std::uint64_t> address) { wanted_ = address; }

  const std::vector<std::string>& Radios() const { return radios_; }
  const std::vector<RemoteDev>& Devices() const { return devices_; }

 private:
  int KeepPrinters(const std::optional<std::vector<RemoteDev>>& found);

  std::vector<std::string> radios_;
  std::vector<RemoteDev> devices_;
  std::optional<std::uint64_t> wanted_;
  std::string printerName_ = kDefaultBtDevName;
};

// Whether a device's announced name is the printer's name, letter case aside.
bool IsPrinterName(const std::string& name, const std::string& printerName);

}  // namespace quillon
