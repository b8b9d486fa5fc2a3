#include "cli/CliContext.h"

#include <iostream>

#include "base/AppConfig.h"
#include "base/FileNames.h"
#include "base/TextFormat.h"
#include "cli/CliTexts.h"
#include "cli/TerminalUi.h"
#include "ports/LinkEnd.h"
#include "ports/bluetooth/BluetoothStack.h"
#include "ports/bluetooth/BtAddress.h"
#include "ports/bluetooth/BtLink.h"
#include "ports/hid/UsbLink.h"
#include "ports/serial/SerialLink.h"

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

Link* CliContext::PrepareLink() {
  if (!LoadConfiguration()) return nullptr;
  IUserInterface& ui = *CurrentTerminalUi();
  if (link == "bt") {
    std::optional<std::uint64_t> address;
    if (!device.empty()) {
      address = ParseBtAddress(device);
      if (!address) {
        std::cerr << FormatText(texts::kNotBtAddressFormat, device.c_str()) << std::endl;
        return nullptr;
      }
    }
    if (!LoadBluetooth()) return nullptr;
    link_ = std::make_unique<BtLink>(address, ui);
  } else if (link == "usb") {
    link_ = std::make_unique<UsbLink>(std::string(), ui);
  } else {
    link_ = std::make_unique<SerialLink>(port, baud, ui);
  }
  return link_.get();
}

bool CliContext::LoadBluetooth() {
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
