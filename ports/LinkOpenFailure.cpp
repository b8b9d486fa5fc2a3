/*
 * Builds failure texts from what the port object reports after an opening that failed: an error
 * code for serial, an unopened match or the wanted IDs for USB. LinkOpenFailure() picks the
 * builder by link kind, and LinkAccessHint() uses the same helpers to return the permission advice
 * alone.
 */
#include "ports/LinkOpenFailure.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "ports/PortTexts.h"
#include "ports/hid/UsbPort.h"
#include "ports/serial/SerialAccess.h"
#include "ports/serial/SerialException.h"
#include "ports/serial/SerialPort.h"

namespace quillon {
namespace {

std::uint32_t SerialOpenError(Link& link) {
  const auto* port = dynamic_cast<const CSerialPort*>(link.Port());
  // The cast gives null for a missing port as well as for one of another type; both count as 0,
  // which SerialFailure() takes as no reason to add.
  return port ? port->LastOpenError() : 0;
}

std::string UsbNoAccess(Link& link) {
  const auto* port = dynamic_cast<const CUSBPort*>(link.Port());
  const std::string unopened = port ? port->UnopenedMatch() : std::string();
  if (unopened.empty()) return {};
  char why[1024];
  std::snprintf(why, sizeof why, texts::kUsbNoAccessFormat, unopened.c_str());
  return why;
}

// After the system's reason for a port that is held elsewhere or gone: what to do about it.
const char* SerialNextStep(std::uint32_t error) {
#ifdef _WIN32
  // ERROR_ACCESS_DENIED is how Windows says another program holds a COM port.
  constexpr std::uint32_t kBusy[] = {5, 32};       // ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION
  constexpr std::uint32_t kGone[] = {2, 3, 1167};  // FILE_NOT_FOUND, PATH_NOT_FOUND, DEVICE_NOT_CONNECTED
#else
  constexpr std::uint32_t kBusy[] = {EBUSY};
  constexpr std::uint32_t kGone[] = {ENOENT, ENODEV, ENXIO};
#endif
  if (std::find(std::begin(kBusy), std::end(kBusy), error) != std::end(kBusy)) return texts::kSerialBusyNextStep;
  if (std::find(std::begin(kGone), std::end(kGone), error) != std::end(kGone)) return texts::kSerialGoneNextStep;
  return "";
}

std::string SerialFailure(Link& link) {
  if (link.Name().empty()) return {};  // "Please set COM port first！" said it
  std::string text = std::string(texts::kSerialOpenFailed) + " " + link.Name();
  const std::uint32_t error = SerialOpenError(link);
  if (error == 0) return text;
  text += ": " + CSerialException(error).ErrorMessage();
  // The permission hint goes first, so a code it answers never reaches SerialNextStep(). The added
  // dot ends the system's text, and the next-step texts bring their own leading space. With no
  // hint, code 2 on Windows gives summary, name, system text, dot and kSerialGoneNextStep.
  if (const std::string hint = SerialPermissionHint(error); !hint.empty()) return text + "." + hint;
  if (const char* next = SerialNextStep(error); *next) text += std::string(".") + next;
  return text;
}

std::string UsbFailure(Link& link) {
  std::string why = UsbNoAccess(link);
  const auto* port = dynamic_cast<const CUSBPort*>(link.Port());
  // Saying "not found" would contradict a printer that is there but refused, so this text is used
  // only when UsbNoAccess() had nothing to say. IDs are padded to four hex digits: 0x1A prints as
  // 001A.
  if (why.empty() && port) {
    char notFound[256];
    std::snprintf(notFound, sizeof notFound, texts::kUsbNotFoundFormat, static_cast<unsigned>(port->WantedVendorId()),
                  static_cast<unsigned>(port->WantedProductId()));
    why = notFound;
  }
  return std::string(texts::kUsbOpenFailed) + why;
}

}  // namespace

std::string LinkOpenFailure(Link& link) {
  switch (link.Kind()) {
    case PORT_USB: return UsbFailure(link);
    case PORT_BT: return texts::kBluetoothOpenFailed;  // the link has shown its own reason already
    default: return SerialFailure(link);
  }
}

std::string LinkAccessHint(Link& link) {
  switch (link.Kind()) {
    case PORT_USB: return UsbNoAccess(link);
    case PORT_COMM: return SerialPermissionHint(SerialOpenError(link));
    default: return {};
  }
}

}  // namespace quillon
