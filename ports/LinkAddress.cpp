/*
 * Turns the address a user writes into a link in two steps. ParseLinkAddress strips the scheme and
 * yields a kind with a path or a Bluetooth address; MakeLink then picks the link class by that
 * kind and passes it the settings it needs. Schemes match in lower case only, and text without one
 * is taken whole as a serial device.
 */
#include "ports/LinkAddress.h"

#include "ports/bluetooth/BtAddress.h"
#include "ports/bluetooth/BtLink.h"
#include "ports/hid/UsbLink.h"
#include "ports/serial/SerialLink.h"

namespace quillon {
namespace {

constexpr std::string_view kSerialScheme = "serial:";
constexpr std::string_view kUsbScheme = "usb:";
constexpr std::string_view kBtScheme = "bt:";

// Searching backwards from position 0 tests the start alone, not the whole text.
bool Starts(const std::string& text, std::string_view scheme) { return text.rfind(scheme, 0) == 0; }

}  // namespace

bool SaysLinkKind(const std::string& text) {
  return Starts(text, kSerialScheme) || Starts(text, kUsbScheme) || Starts(text, kBtScheme);
}

const char* LinkKindName(int kind) {
  switch (kind) {
    case PORT_BT: return "bt";
    case PORT_USB: return "usb";
    default: return "serial";
  }
}

LinkSettings ConfiguredLinkSettings(const AppConfig& config, std::uint32_t baud) {
  LinkSettings settings;
  settings.vendorId = config.nVid;
  settings.productId = config.nPid;
  settings.printerName = config.szBtDevName;
  settings.pairPin = config.szPairPin;
  settings.baud = baud;
  return settings;
}

std::optional<LinkAddress> ParseLinkAddress(const std::string& text, AddressProblem* problem) {
  auto refuse = [problem](AddressProblem why) -> std::optional<LinkAddress> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  // Cleared first, so a caller reusing the variable sees no earlier reason.
  if (problem) *problem = AddressProblem::None;
  LinkAddress address;
  if (Starts(text, kBtScheme)) {
    address.kind = PORT_BT;
    const std::string rest = text.substr(kBtScheme.size());
    // A bare "bt:" is valid: btAddress stays unset, which means the printer is looked for by name.
    if (rest.empty()) return address;
    address.btAddress = ParseBtAddress(rest);
    // Refused rather than left unset, or a mistyped address would select a printer by name
    // instead.
    if (!address.btAddress) return refuse(AddressProblem::NotBtAddress);
    return address;
  }
  if (Starts(text, kUsbScheme)) {
    address.kind = PORT_USB;
    address.path = text.substr(kUsbScheme.size());
    return address;
  }
  if (text.empty()) return refuse(AddressProblem::Empty);
  address.kind = PORT_COMM;
  // "serial:/dev/ttyUSB0" and "/dev/ttyUSB0" give the same path.
  address.path = Starts(text, kSerialScheme) ? text.substr(kSerialScheme.size()) : text;
  return address;
}

std::unique_ptr<Link> MakeLink(const LinkAddress& address, const LinkSettings& settings, IUserInterface& ui,
                               LogBox* log) {
  switch (address.kind) {
    case PORT_BT: return std::make_unique<BtLink>(address.btAddress, settings.printerName, settings.pairPin, ui, log);
    case PORT_USB: return std::make_unique<UsbLink>(address.path, settings.vendorId, settings.productId, ui, log);
    // An unknown kind becomes serial, as it does in LinkKindName.
    default: return std::make_unique<SerialLink>(address.path, settings.baud, ui, log);
  }
}

}  // namespace quillon
