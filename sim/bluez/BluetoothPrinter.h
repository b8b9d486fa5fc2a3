#pragma once
// The virtual printer as a PC sees a printer's Bluetooth module: a controller of this machine
// that announces the printer's name, is discoverable, pairs by PIN, and offers the serial port
// profile on an RFCOMM channel of its own, behind which the same printer core answers. Its
// serial port service record goes to BlueZ's SDP server through a profile that only carries
// the record; the channel itself is a socket on the controller's address, so the printer
// keeps to its own controller whatever else the machine's BlueZ serves.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <QString>

#include "sim/VirtualPrinter.h"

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

class BluetoothPrinter {
 public:
  // Sets the controller (for example "hci1") up as the printer's module and serves it: name,
  // PIN and faults from options. Throws with the reason when that cannot be done.
  BluetoothPrinter(BlueZBus& bus, ManagementSocket& management, PrinterAgent& agent, const std::string& controller,
                   Options options);
  ~BluetoothPrinter();  // the module goes: its controller is powered off
  BluetoothPrinter(const BluetoothPrinter&) = delete;
  BluetoothPrinter& operator=(const BluetoothPrinter&) = delete;

  std::uint64_t Address() const { return address_; }
  VirtualPrinter& Printer() { return *printer_; }
  // Switched off by its fault, or hung up.
  bool IsGone() const { return gone_.load(); }

 private:
  void SetUpController();
  void Listen();
  void RegisterRecord();
  void Run();
  void Accept();
  void FromHost();
  void FromPrinter();
  void DropHost();
  void SwitchOff();

  BlueZBus& bus_;
  ManagementSocket& management_;
  PrinterAgent& agent_;
  const std::string controller_;
  const int index_;
  Options options_;
  QString adapterPath_;
  std::uint64_t address_ = 0;
  int listener_ = -1;
  int host_ = -1;         // the PC's connection, while there is one
  int printerSide_ = -1;  // our end of the printer core's socket
  int printerEnd_ = -1;
  int wake_ = -1;
  std::uint64_t received_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> gone_{false};
  std::unique_ptr<VirtualPrinter> printer_;
  std::thread thread_;
};

}  // namespace quillon::sim
