#include "cli/LinkOpen.h"

#include <cstdio>
#include <iostream>

#include "app/AppConfig.h"
#include "ports/PortRegistry.h"
#include "ports/SerialException.h"
#include "ports/SerialPort.h"
#include "ports/UsbPort.h"

namespace quillon::cli {
namespace {

constexpr const char* kSerialFailed = "Open Serial Port Failed!";
constexpr const char* kUsbFailed = "Open USB Port Failed!";
constexpr const char* kBluetoothFailed = "Connect to bluetooth device failed!";
constexpr const char* kUsbNoAccessFormat =
    " The printer at %s could not be opened: no access to it (see the udev rule in the README).";
constexpr const char* kUsbNotFoundFormat = " No USB printer with VID %04X and PID %04X is connected.";

std::string SerialFailure() {
  if (g_nComPort.empty()) return {};  // "Please set COM port first！" said it
  std::string text = std::string(kSerialFailed) + " " + g_nComPort;
  const std::uint32_t error = g_pSerialPort ? g_pSerialPort->LastOpenError() : 0;
  if (error != 0) text += ": " + CSerialException(error).ErrorMessage();
  return text;
}

std::string UsbFailure() {
  const std::string unopened = g_pUsbPort ? g_pUsbPort->UnopenedMatch() : std::string();
  char why[512];
  if (!unopened.empty())
    std::snprintf(why, sizeof why, kUsbNoAccessFormat, unopened.c_str());
  else
    std::snprintf(why, sizeof why, kUsbNotFoundFormat, static_cast<unsigned>(g_appConfig.nVid),
                  static_cast<unsigned>(g_appConfig.nPid));
  return std::string(kUsbFailed) + why;
}

}  // namespace

std::string LinkOpenFailure() {
  switch (g_nPortKind) {
    case PORT_USB: return UsbFailure();
    case PORT_BT: return kBluetoothFailed;  // the link has shown its own reason already
    default: return SerialFailure();
  }
}

bool OpenLinkOrSay() {
  if (OpenActivePort()) return true;
  if (const std::string text = LinkOpenFailure(); !text.empty()) std::cerr << text << std::endl;
  return false;
}

}  // namespace quillon::cli
