#pragma once
// A Bluetooth link of its own: the printer with its name, or the one at an address, paired
// with its own PIN.
#include <cstdint>
#include <optional>
#include <string>

#include "ports/OwnedLink.h"
#include "ports/bluetooth/BthPort.h"

namespace quillon {

class BtLink : public RatelessLink {
 public:
  // Without an address the printer is found by its name (a choice through ui when several
  // answer).
  BtLink(std::optional<std::uint64_t> address, std::string printerName, std::string pairPin, IUserInterface& ui,
         LogBox* log = nullptr);

  int Kind() const override { return PORT_BT; }
  std::string Name() const override;
  bool Open() override;
  bool Close() override;
  CVirtualPort* Port() const override { return &port_; }

  CBTHPort& BthPort() { return port_; }

 private:
  const std::optional<std::uint64_t> address_;
  mutable CBTHPort port_;
  bool discovered_ = false;
};

}  // namespace quillon
