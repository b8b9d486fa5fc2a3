#pragma once
// A USB HID link of its own: the printer with its vendor and product IDs, or the one at a
// hidraw path.
#include <cstdint>
#include <string>

#include "ports/OwnedLink.h"
#include "ports/hid/UsbPort.h"

namespace quillon {

class UsbLink : public RatelessLink {
 public:
  // An empty path finds the printer by its IDs (32-bit as configured: above 0xFFFF none matches).
  UsbLink(std::string devicePath, std::uint32_t vendorId, std::uint32_t productId, IUserInterface& ui,
          LogBox* log = nullptr);

  int Kind() const override { return PORT_USB; }
  std::string Name() const override;
  bool Open() override;
  bool Close() override;
  CVirtualPort* Port() const override { return &port_; }

  CUSBPort& UsbPort() { return port_; }

 private:
  const std::string path_;
  mutable CUSBPort port_;
};

}  // namespace quillon
