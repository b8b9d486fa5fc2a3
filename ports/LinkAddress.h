#pragma once
// Where a printer is reached, as a user writes it, and the link that reaches it:
//   serial:/dev/ttyUSB0, or the bare device path (COM5 on Windows)
//   usb:/dev/hidraw3, or usb: alone for the printer with the link's VID/PID
//   bt:00:1b:35:0a:bc:de, or bt: alone for the printer with the link's printer name
// The command line, the desktop and provisioning all make their links here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/AppConfig.h"
#include "ports/Link.h"

namespace quillon {

// What a link needs besides its address. The programs fill it from their configuration.
struct LinkSettings {
  // USB: the printer found when the address names no device. 32-bit as configured: a value
  // above 0xFFFF matches no device.
  std::uint32_t vendorId = 0;
  std::uint32_t productId = 0;
  // Bluetooth: the announced name looked for when the address names no device, and the PIN
  // the printer is paired with.
  std::string printerName = kDefaultBtDevName;
  std::string pairPin = kDefaultPairPin;
  // Serial: the rate the line opens at.
  std::uint32_t baud = 115200;
};

// The configuration's IDs, name and PIN, with the given serial rate.
LinkSettings ConfiguredLinkSettings(const AppConfig& config, std::uint32_t baud = 115200);

struct LinkAddress {
  int kind = PORT_COMM;  // a PortKind
  // Serial: the device. USB: the device node; empty for the printer with the VID/PID.
  std::string path;
  // Bluetooth: the printer's address; none for the printer with the configured name.
  std::optional<std::uint64_t> btAddress;
};

enum class AddressProblem { None, Empty, NotBtAddress };

// Whether the text begins with the kind of its link (serial:, usb:, bt:).
bool SaysLinkKind(const std::string& text);
// "serial", "usb" or "bt": the kind as it is written before the colon.
const char* LinkKindName(int kind);

// Nothing, with the problem, for an empty text or a bt: followed by no address.
std::optional<LinkAddress> ParseLinkAddress(const std::string& text, AddressProblem* problem = nullptr);

// The link to the address, with its settings; its messages go to ui, its trace to log (null:
// the process's diagnostic log).
std::unique_ptr<Link> MakeLink(const LinkAddress& address, const LinkSettings& settings, IUserInterface& ui,
                               LogBox* log = nullptr);

}  // namespace quillon
