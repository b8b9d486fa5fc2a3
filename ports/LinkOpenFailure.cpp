#include "ports/LinkOpenFailure.h"

#include <cstdio>

#include "base/AppConfig.h"
#include "ports/PortTexts.h"
#include "ports/hid/UsbPort.h"
#include "ports/serial/SerialException.h"
#include "ports/serial/SerialPort.h"

namespace quillon {
namespace {

std::string SerialFailure(Link& link) {
  if (link.Name().empty()) return {};  // "Please set COM port first！" said it
  std::string text = std::string(texts::kSerialOpenFailed) + " " + link.Name();
  const auto* port = dynamic_cast<const CSerialPort*>(link.Port());
  const std::uint32_t error = port ? port->LastOpenError() : 0;
  if (error != 0) text += ": " + CSerialException(error).ErrorMessage();
  return text;
}

std::string UsbFailure(Link& link) {
  const auto* port = dynamic_cast<const CUSBPort*>(link.Port());
  const std::string unopened = port ? port->UnopenedMatch() : std::string();
  char why[512];
  if (!unopened.empty())
    std::snprintf(why, sizeof why, texts::kUsbNoAccessFormat, unopened.c_str());
  else
    std::snprintf(why, sizeof why, texts::kUsbNotFoundFormat, static_cast<unsigned>(g_appConfig.nVid),
                  static_cast<unsigned>(g_appConfig.nPid));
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

}  // namespace quillon
