/*
 * Wraps a Bluetooth port as a link: the constructor hands over the settings, Open discovers and
 * connects, and both Open and Close report to the link's own interface.
 */
#include "ports/bluetooth/BtLink.h"

#include "ports/bluetooth/BtAddress.h"

namespace quillon {

BtLink::BtLink(std::optional<std::uint64_t> address, std::string printerName, std::string pairPin, IUserInterface& ui,
               LogBox* log)
    : RatelessLink(ui, log), address_(address) {
  port_.SetContext(&ui, log);
  port_.SetPrinterName(std::move(printerName));
  port_.SetPairPin(std::move(pairPin));
  if (address_) port_.SetWantedAddress(*address_);
}

std::string BtLink::Name() const { return address_ ? "bt:" + FormatBtAddress(*address_) : std::string("bt"); }

bool BtLink::Open() {
  if (!Usable()) return false;
  // Set even if discovery fails, so it runs once per link; later opens leave finding the device to
  // the port.
  if (!discovered_) {
    discovered_ = true;
    port_.DiscoverAndSelect();
  }
  // The Bluetooth port ignores these serial settings.
  port_.Open(std::string(), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
  const bool open = port_.IsOpen();
  if (open) Ui().SendMainMessage(WM_PORT_OPENED);
  return open;
}

bool BtLink::Close() {
  if (!Usable()) return false;
  // The port tells the link's seam it closed; so does the link, as the desktop's close does.
  port_.Close();
  Ui().SendMainMessage(WM_PORT_CLOSED);
  return true;
}

}  // namespace quillon
