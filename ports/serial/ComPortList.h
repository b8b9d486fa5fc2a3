#pragma once
// The serial ports present on this machine, with a readable description for each.
#include <functional>
#include <string>
#include <vector>

namespace quillon {

struct ComPortInfo {
  std::string path;         // the device path a serial link opens, e.g. /dev/ttyUSB0
  std::string description;  // e.g. "USB serial: FTDI FT232R (A50285BI)"
};

// Fills the list (emptied first) and returns whether it holds at least one port. Nothing is
// opened. Virtual printers of this machine are listed too, labelled as such.
bool EnumerateComPorts(std::vector<ComPortInfo>& ports);

// The 8250 driver registers its standard ttyS ports whether or not a UART answers there; a
// PC shows four. One whose UART type is unknown (PORT_UNKNOWN) has no hardware behind it and
// is left out of the list. `uartType` as ReadUartType gives it; -1 (not known) keeps the port.
bool IsPhantomUart(const std::string& devNode, int uartType);

// The UART type of a serial-core port, as TIOCGSERIAL reports it, or -1 when it cannot be
// had. The tty's sysfs attribute "type" gives it without touching the port; only where that
// is missing is the device opened (O_NONBLOCK | O_NOCTTY: no wait for carrier, no
// controlling terminal) to ask the driver. A port that cannot be opened gives -1.
int ReadUartType(const std::string& sysPath, const std::string& devNode);

// How the list asks for a ttyS port's UART type (sysfs path, device node). Tests put their
// own here; an empty one restores ReadUartType.
using UartTypeReader = std::function<int(const std::string& sysPath, const std::string& devNode)>;
void SetUartTypeReader(UartTypeReader reader);

// Makes a virtual printer running in this process appear in the list (demo mode).
void RegisterVirtualPrinterPort(const std::string& path, const std::string& label);
void UnregisterVirtualPrinterPort(const std::string& path);

// Where standalone virtual printers announce themselves: one file per printer, named by
// its process id, holding the pseudo-terminal path.
std::string VirtualPrinterAnnounceDir();

}  // namespace quillon
