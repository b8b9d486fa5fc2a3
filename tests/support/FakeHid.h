#pragma once
// An in-memory HID bus for the USB link: printers that answer in reports. Each printer's
// report traffic is bridged to a socketpair whose other end (PrinterFd) a test or a virtual
// printer serves as if it were the printer's serial input and output.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ports/hid/HidDevice.h"

namespace quillon::test {

// The IDs of the printer the tests' links look for (USB_VID/USB_PID of the configuration).
inline constexpr std::uint16_t kPrinterVid = 0x0483;
inline constexpr std::uint16_t kPrinterPid = 0x5750;

class FakeHidDevice {
 public:
  FakeHidDevice(HidDeviceInfo info, HidCaps caps);
  ~FakeHidDevice();
  FakeHidDevice(const FakeHidDevice&) = delete;
  FakeHidDevice& operator=(const FakeHidDevice&) = delete;

  const HidDeviceInfo& Info() const { return info_; }
  HidCaps Caps() const { return caps_; }
  // The printer's end: bytes written here arrive as input reports, output report data is read here.
  int PrinterFd() const { return printerFd_; }

  // Every output report as the link sent it (report ID included).
  std::vector<std::vector<std::uint8_t>> Reports() const;
  int OpenHandles() const { return openHandles_.load(); }
  int OpensTotal() const { return opensTotal_.load(); }

  std::atomic<bool> refuseOpen{false};
  std::atomic<bool> failWrites{false};

 private:
  friend class FakeHidHandle;
  HidDeviceInfo info_;
  HidCaps caps_;
  int linkFd_ = -1;
  int printerFd_ = -1;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> reports_;
  std::atomic<int> openHandles_{0};
  std::atomic<int> opensTotal_{0};
};

// Installs itself as the HID backend while it lives.
class FakeHidBus : public IHidBackend {
 public:
  FakeHidBus();
  ~FakeHidBus() override;

  // A printer at /dev/hidrawN (N counts up), with 65-byte reports unless told otherwise.
  FakeHidDevice& Add(std::uint16_t vid, std::uint16_t pid, HidCaps caps = {65, 65, false}, std::string serial = {});
  void Remove(const FakeHidDevice& device);

  std::vector<HidDeviceInfo> Enumerate() override;
  std::unique_ptr<IHidHandle> Open(const std::string& path) override;

 private:
  std::vector<std::shared_ptr<FakeHidDevice>> devices_;
  int next_ = 0;
};

}  // namespace quillon::test
