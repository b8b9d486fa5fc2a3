/*
 * Wraps a CUSBPort as a link: the constructor gives it the wanted path and IDs, and Open starts
 * the search and announces the port only if one was opened. Both Open and Close return false when
 * the link is not usable.
 */
#include "ports/hid/UsbLink.h"

namespace quillon {

UsbLink::UsbLink(std::string devicePath, std::uint32_t vendorId, std::uint32_t productId, IUserInterface& ui,
                 LogBox* log)
    : RatelessLink(ui, log), path_(std::move(devicePath)) {
  port_.SetContext(&ui, log);
  port_.SetWanted(path_, vendorId, productId);
}

std::string UsbLink::Name() const { return path_.empty() ? std::string("usb") : "usb:" + path_; }

bool UsbLink::Open() {
  if (!Usable()) return false;
  port_.Open(std::string(), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
  const bool open = port_.IsOpen();
  if (open) Ui().SendMainMessage(WM_PORT_OPENED);
  return open;
}

bool UsbLink::Close() {
  if (!Usable()) return false;
  port_.Close();
  Ui().SendMainMessage(WM_PORT_CLOSED);
  return true;
}

}  // namespace quillon
