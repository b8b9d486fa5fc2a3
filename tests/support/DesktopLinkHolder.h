#pragma once
// The desktop's link as the tests hold it: a fresh one per case (the state the application
// starts with, with the configuration the window hands it: the tests' USB printer's IDs),
// chosen the way the window chooses it.
#include <cstdint>
#include <memory>
#include <string>

#include "app/DesktopLink.h"
#include "tests/support/FakeHid.h"

namespace quillon::test {

class DesktopLinkHolder {
 public:
  virtual ~DesktopLinkHolder() = default;
  DesktopLink& Desk() { return *desk_; }
  // A fresh link, as at start-up; `usb` stands in for its USB link. Whatever was handed the
  // old link has to go first (a window: override).
  virtual void ResetDesk(std::unique_ptr<Link> usb = nullptr) {
    desk_.reset();
    desk_ = Fresh(std::move(usb));
  }
  // Chooses the serial device at `path`, opened at `baud`.
  DesktopLink& UseSerial(const std::string& path, std::uint32_t baud) {
    desk_->Select(PORT_COMM);
    desk_->SetSerialPath(path);
    desk_->SetBaud(baud);
    return *desk_;
  }

 private:
  static std::unique_ptr<DesktopLink> Fresh(std::unique_ptr<Link> usb = nullptr) {
    auto desk = std::make_unique<DesktopLink>(std::move(usb));
    LinkSettings settings;
    settings.vendorId = kPrinterVid;
    settings.productId = kPrinterPid;
    desk->UseSettings(settings);
    return desk;
  }

  std::unique_ptr<DesktopLink> desk_ = Fresh();
};

}  // namespace quillon::test
