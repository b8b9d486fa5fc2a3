/*
 * Boils the global options down to one address text and makes the link from it. PrepareLink loads
 * the configuration first, because the link's settings come from g_appConfig, and Bluetooth
 * support only for a Bluetooth address. The context owns the link, so the pointer it hands out is
 * good until CloseLink or the next successful PrepareLink.
 */
#include "cli/CliContext.h"

#include <iostream>

#include "base/AppConfig.h"
#include "base/FileNames.h"
#include "base/TextFormat.h"
#include "cli/CliTexts.h"
#include "cli/TerminalUi.h"
#include "ports/LinkAddress.h"
#include "ports/LinkEnd.h"
#include "ports/bluetooth/BluetoothStack.h"
#include "ports/bluetooth/BtAddress.h"

namespace quillon::cli {

bool CliContext::LoadConfiguration() {
  if (configFile.empty()) {
    LoadAppConfig();
    return true;
  }
  std::string error;
  if (LoadAppConfigFile(PathFromUtf8(configFile), &error)) return true;
  std::cerr << FormatText(texts::kConfigNotReadFormat, error.c_str()) << std::endl;
  return false;
}

std::string CliContext::Address() const {
  if (!SaysLinkKind(port)) {
    if (link == "bt") return "bt:" + device;
    // A --port without its kind is a serial device's, as it always was; --link usb finds the
    // printer by the configured IDs.
    if (link == "usb") return "usb:";
    return "serial:" + port;
  }
  const std::optional<LinkAddress> given = ParseLinkAddress(port);
  const int kind = given ? given->kind : PORT_BT;  // only a bad Bluetooth address fails to parse
  // An empty --link agrees with any kind; --port usb:PATH with --link bt does not.
  if (!link.empty() && link != LinkKindName(kind)) {
    std::cerr << FormatText(texts::kPortNotWithLinkFormat, port.c_str(), link.c_str()) << std::endl;
    return {};
  }
  // Compares parsed addresses, not text, so two spellings that parse alike agree.
  if (!device.empty() && (kind != PORT_BT || !given || given->btAddress != ParseBtAddress(device))) {
    std::cerr << FormatText(texts::kPortNotWithDeviceFormat, port.c_str(), device.c_str()) << std::endl;
    return {};
  }
  return port;
}

Link* CliContext::PrepareLink() {
  if (!LoadConfiguration()) return nullptr;
  const std::string text = Address();
  if (text.empty()) return nullptr;
  const std::optional<LinkAddress> address = ParseLinkAddress(text);
  if (!address) {
    // Shows only what follows the first colon: bt:12 is reported as 12.
    std::cerr << FormatText(texts::kNotBtAddressFormat, text.substr(text.find(':') + 1).c_str()) << std::endl;
    return nullptr;
  }
  if (address->kind == PORT_BT && !LoadBluetooth()) return nullptr;
  link_ = MakeLink(*address, ConfiguredLinkSettings(g_appConfig, baud), *CurrentTerminalUi());
  return link_.get();
}

bool CliContext::LoadBluetooth() {
  // Called before the error is read, so that the error is that of this load.
  BluetoothStack();
  const std::string error = BluetoothStackLoadError();
  if (error.empty()) return true;
  std::cerr << error << std::endl;
  return false;
}

void CliContext::CloseLink() {
  if (link_) EndLink(*link_);
  link_.reset();
}

}  // namespace quillon::cli
