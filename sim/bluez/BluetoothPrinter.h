#pragma once
// The virtual printer as a PC sees a printer's Bluetooth module: a controller of this machine
// that announces the printer's name, is discoverable, pairs by PIN, and offers the serial port
// profile on an RFCOMM channel of its own, behind which the same printer core answers. Its
// serial port service record goes to BlueZ's SDP server through a profile that only carries
// the record; the channel itself is a socket on the controller's address, so the printer
// keeps to its own controller whatever else the machine's BlueZ serves.
#include <cstdint>
#include <memory>
#include <string>

#include "sim/DeviceBridge.h"

namespace quillon {
class BlueZBus;
}

namespace quillon::sim {

class ManagementSocket;
class PrinterAgent;

// The RFCOMM channel the printers listen on, as their modules commonly do.
inline constexpr std::uint8_t kPrinterChannel = 1;

// The service record of a serial port on this channel, in BlueZ's XML form.
std::string SerialPortRecord(std::uint8_t channel);

// Its destructor takes the module away: the controller is powered off.
class BluetoothPrinter {
 public:
  // Sets the controller (for example "hci1") up as the printer's module and serves it: name,
  // PIN and faults from options. Throws with the reason when that cannot be done.
  BluetoothPrinter(BlueZBus& bus, ManagementSocket& management, PrinterAgent& agent, const std::string& controller,
                   const Options& options);

  std::uint64_t Address() const { return address_; }
  VirtualPrinter& Printer() { return bridge_->Printer(); }
  // Switched off by its fault, or hung up.
  bool IsGone() const { return bridge_->IsGone(); }

 private:
  std::uint64_t address_ = 0;
  std::unique_ptr<DeviceBridge> bridge_;
};

}  // namespace quillon::sim
