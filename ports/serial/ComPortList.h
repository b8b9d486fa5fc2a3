#pragma once
// The serial ports present on this machine, with a readable description for each.
#include <string>
#include <vector>

namespace quillon {

struct ComPortInfo {
  std::string path;         // what g_nComPort holds, e.g. /dev/ttyUSB0
  std::string description;  // e.g. "USB serial: FTDI FT232R (A50285BI)"
};

// Fills the list (emptied first) and returns whether it holds at least one port. Nothing is
// opened. Virtual printers of this machine are listed too, labelled as such.
bool EnumerateComPorts(std::vector<ComPortInfo>& ports);

// Makes a virtual printer running in this process appear in the list (demo mode).
void RegisterVirtualPrinterPort(const std::string& path, const std::string& label);
void UnregisterVirtualPrinterPort(const std::string& path);

// Where standalone virtual printers announce themselves: one file per printer, named by
// its process id, holding the pseudo-terminal path.
std::string VirtualPrinterAnnounceDir();

}  // namespace quillon
