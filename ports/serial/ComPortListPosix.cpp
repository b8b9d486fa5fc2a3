/*
 * Gathers the serial ports from three sources: virtual printers registered in this process,
 * standalone ones that announced themselves and still run, and tty devices known to udev.
 * EnumerateComPorts starts with a copy of the registered ones, and the other two steps append to
 * it. For ttyS names the udev step also asks for the UART type, through a replaceable reader, and
 * drops ports with no hardware.
 */
#include "ports/serial/ComPortList.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/serial.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "ports/serial/VirtualPrinterAnnouncements.h"

namespace quillon {
namespace {

std::mutex g_virtualMutex;
std::vector<ComPortInfo> g_virtualPorts;

std::mutex g_readerMutex;
UartTypeReader g_uartTypeReader;

int AskUartType(const std::string& sysPath, const std::string& devNode) {
  // Works on a copy so that the lock is not held during the call: the reader may be slow, or may
  // itself call SetUartTypeReader.
  UartTypeReader reader;
  {
    std::lock_guard<std::mutex> lock(g_readerMutex);
    reader = g_uartTypeReader;
  }
  return reader ? reader(sysPath, devNode) : ReadUartType(sysPath, devNode);
}

// The names the 8250 family registers its ports under: ttyS0, ttyS1, ...
bool IsBuiltInUartName(const std::string& devNode) {
  const std::string name = std::filesystem::path(devNode).filename().string();
  // ttyS0 and ttyS12 pass; a bare ttyS, ttyUSB0 and ttySAC0 do not.
  return name.size() > 4 && name.compare(0, 4, "ttyS") == 0 &&
         std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Attr(udev_device* dev, const char* name) {
  const char* value = udev_device_get_property_value(dev, name);
  return value ? value : "";
}

// Builds the text from udev properties, preferring the hardware database's names to the device's
// own. Bus usb, vendor FTDI, model FT232R_USB_UART and serial A50285BI give "USB serial: FTDI
// FT232R USB UART (A50285BI)".
std::string Describe(udev_device* dev) {
  const std::string bus = Attr(dev, "ID_BUS");
  std::string vendor = Attr(dev, "ID_VENDOR_FROM_DATABASE");
  if (vendor.empty()) vendor = Attr(dev, "ID_VENDOR");
  std::string model = Attr(dev, "ID_MODEL_FROM_DATABASE");
  if (model.empty()) model = Attr(dev, "ID_MODEL");
  const std::string serial = Attr(dev, "ID_SERIAL_SHORT");
  std::string text;
  if (bus == "usb") text = "USB serial";
  else if (bus == "bluetooth") text = "Bluetooth serial";
  else text = "Serial port";
  std::string detail = vendor;
  if (!model.empty()) detail += (detail.empty() ? "" : " ") + model;
  if (!detail.empty()) text += ": " + detail;
  if (!serial.empty()) text += " (" + serial + ")";
  // A port with no bus behind it is the machine's own UART (its driver names only the core).
  if (detail.empty() && bus.empty()) text += " (built-in)";
  // udev writes underscores for spaces in ID_VENDOR and ID_MODEL.
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

void AddHardwarePorts(std::vector<ComPortInfo>& ports) {
  udev* u = udev_new();
  if (!u) return;
  udev_enumerate* e = udev_enumerate_new(u);
  udev_enumerate_add_match_subsystem(e, "tty");
  udev_enumerate_scan_devices(e);
  for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it; it = udev_list_entry_get_next(it)) {
    udev_device* dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(it));
    // The device may have gone since the scan.
    if (!dev) continue;
    // Virtual consoles and pseudo-terminals have no parent device; real ports do.
    const char* node = udev_device_get_devnode(dev);
    // The name test comes first so that the UART type is asked only of ttyS ports; ReadUartType
    // may open the node, which a USB adapter is thus spared.
    if (node && udev_device_get_parent(dev) &&
        !(IsBuiltInUartName(node) && IsPhantomUart(node, AskUartType(udev_device_get_syspath(dev), node))))
      ports.push_back({node, Describe(dev)});
    udev_device_unref(dev);
  }
  udev_enumerate_unref(e);
  udev_unref(u);
}

void AddAnnouncedPrinters(std::vector<ComPortInfo>& ports) {
  for (const Announcement& printer : ReadAnnouncements()) {
    const long pid = printer.pid;
    // Signal 0 delivers nothing and only tests for the process. Only ESRCH means it has gone;
    // EPERM means it runs under another user, and its printer is kept. The range test comes first
    // because a larger value would not survive the cast to pid_t.
    if (pid > INT32_MAX || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) continue;
    if (::access(printer.ptyPath.c_str(), F_OK) == 0)
      ports.push_back({printer.ptyPath, "Virtual printer (quillon-vprinter, pid " + std::to_string(pid) + ")"});
  }
}

}  // namespace

bool IsPhantomUart(const std::string& devNode, int uartType) {
  return IsBuiltInUartName(devNode) && uartType == PORT_UNKNOWN;
}

int ReadUartType(const std::string& sysPath, const std::string& devNode) {
  std::ifstream attribute(sysPath + "/type");
  int type = -1;
  // A missing attribute and one that is not a number both fall through to asking the driver.
  if (attribute >> type) return type;
  const int fd = ::open(devNode.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  serial_struct info{};
  const bool asked = ::ioctl(fd, TIOCGSERIAL, &info) == 0;
  ::close(fd);
  // After a failed ioctl info.type is still 0, which is PORT_UNKNOWN and would hide the port; -1
  // keeps it in the list.
  return asked ? info.type : -1;
}

void SetUartTypeReader(UartTypeReader reader) {
  std::lock_guard<std::mutex> lock(g_readerMutex);
  g_uartTypeReader = std::move(reader);
}

std::string VirtualPrinterAnnounceDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty variable counts as unset. The user ID in the name keeps users apart in the shared
  // /tmp.
  const std::string base = (runtime && *runtime) ? runtime : "/tmp";
  return base + "/quillon-vprinter-" + std::to_string(::getuid());
}

bool EnumerateComPorts(std::vector<ComPortInfo>& ports) {
  ports.clear();
  {
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    ports = g_virtualPorts;
  }
  AddAnnouncedPrinters(ports);
  AddHardwarePorts(ports);
  return !ports.empty();
}

void RegisterVirtualPrinterPort(const std::string& path, const std::string& label) {
  std::lock_guard<std::mutex> lock(g_virtualMutex);
  // Duplicates are not checked: a path registered twice is listed twice, and one
  // UnregisterVirtualPrinterPort call removes both.
  g_virtualPorts.push_back({path, label});
}

void UnregisterVirtualPrinterPort(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_virtualMutex);
  std::erase_if(g_virtualPorts, [&](const ComPortInfo& p) { return p.path == path; });
}

}  // namespace quillon
