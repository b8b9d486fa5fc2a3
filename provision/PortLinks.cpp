#include "provision/PortLinks.h"

#include "ports/bluetooth/BtAddress.h"
#include "ports/bluetooth/BtLink.h"
#include "ports/hid/UsbLink.h"
#include "ports/serial/SerialLink.h"

namespace quillon::provision {

std::unique_ptr<Link> MakePortLink(const std::string& port, std::uint32_t baud, IUserInterface& ui, LogBox* log,
                                   std::string& error) {
  if (port.rfind("bt:", 0) == 0) {
    const auto address = ParseBtAddress(port.substr(3));
    if (!address) {
      error = "not a Bluetooth address: \"" + port.substr(3) + "\" (e.g. bt:00:1b:35:0a:bc:de)";
      return nullptr;
    }
    return std::make_unique<BtLink>(*address, ui, log);
  }
  if (port.rfind("usb:", 0) == 0) return std::make_unique<UsbLink>(port.substr(4), ui, log);
  if (port.empty()) {
    error = "an empty port name";
    return nullptr;
  }
  return std::make_unique<SerialLink>(port, baud, ui, log);
}

}  // namespace quillon::provision
