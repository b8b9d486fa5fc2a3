/*
 * Simulates USB HID printers by turning reports into a plain byte stream and back over a
 * socketpair. The bus lists devices and opens them by path; a handle strips the report ID from
 * what the host writes and puts an ID byte before what the printer sends. Bus and handles share
 * ownership of a device, while the device keeps the sockets, the recorded reports and the open
 * counters that tests inspect.
 */
#include "tests/support/FakeHid.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace quillon::test {

class FakeHidHandle : public IHidHandle {
 public:
  explicit FakeHidHandle(std::shared_ptr<FakeHidDevice> device) : device_(std::move(device)) {
    ++device_->openHandles_;
    ++device_->opensTotal_;
  }
  ~FakeHidHandle() override { --device_->openHandles_; }

  int WriteReport(const std::uint8_t* report, std::size_t length) override {
    if (device_->failWrites) return -1;
    {
      // The lock covers only the recording, so Reports can still be called while the send below
      // blocks.
      std::lock_guard<std::mutex> lock(device_->mutex_);
      device_->reports_.emplace_back(report, report + length);
    }
    // The printer gets every data byte of the report, padding included, as a real one does.
    std::size_t off = 1;
    // Starting at 1 skips the report ID: a 65-byte report passes 64 bytes to the printer, yet 65
    // is returned.
    while (off < length) {
      const ssize_t n = ::send(device_->linkFd_, report + off, length - off, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      off += static_cast<std::size_t>(n);
    }
    return static_cast<int>(length);
  }

  int ReadReport(std::uint8_t* report, std::size_t length, int timeoutMs) override {
    // A report needs room for its ID and at least one data byte.
    if (length < 2) return -1;
    pollfd p{device_->linkFd_, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    if (r == 0) return 0;
    if (r < 0) return -1;
    // One place is kept for the ID: a 65-byte buffer and 65-byte reports allow 64 data bytes.
    const std::size_t want = std::min(length, device_->caps_.inputReportLength) - 1;
    // Zeroing sets the ID to 0 and pads short data: 10 received bytes fill places 1 to 10, and the
    // full report length is still returned.
    std::fill(report, report + length, 0);
    const ssize_t n = ::recv(device_->linkFd_, report + 1, want, 0);
    if (n <= 0) return -1;  // the printer end was closed: the device is gone
    return static_cast<int>(std::min(length, device_->caps_.inputReportLength));
  }

  std::optional<HidCaps> Capabilities() override { return device_->caps_; }

 private:
  std::shared_ptr<FakeHidDevice> device_;
};

FakeHidDevice::FakeHidDevice(HidDeviceInfo info, HidCaps caps) : info_(std::move(info)), caps_(caps) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
  linkFd_ = fds[0];
  printerFd_ = fds[1];
}

FakeHidDevice::~FakeHidDevice() {
  ::close(linkFd_);
  ::close(printerFd_);
}

std::vector<std::vector<std::uint8_t>> FakeHidDevice::Reports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reports_;
}

FakeHidBus::FakeHidBus() { SetHidBackend(this); }

FakeHidBus::~FakeHidBus() { SetHidBackend(nullptr); }

FakeHidDevice& FakeHidBus::Add(std::uint16_t vid, std::uint16_t pid, HidCaps caps, std::string serial) {
  // The number is never reused, so a printer added after a removal gets a new path.
  HidDeviceInfo info{"/dev/hidraw" + std::to_string(next_++), vid, pid, 0x0100, std::move(serial)};
  devices_.push_back(std::make_shared<FakeHidDevice>(info, caps));
  // The reference survives growth of the list, since the list holds pointers to the devices.
  return *devices_.back();
}

void FakeHidBus::Remove(const FakeHidDevice& device) {
  // An open handle still shares the device, so its sockets stay open until that handle goes too.
  std::erase_if(devices_, [&](const auto& d) { return d.get() == &device; });
}

std::vector<HidDeviceInfo> FakeHidBus::Enumerate() {
  std::vector<HidDeviceInfo> list;
  for (const auto& d : devices_) list.push_back(d->Info());
  return list;
}

std::unique_ptr<IHidHandle> FakeHidBus::Open(const std::string& path) {
  // An unknown path and a refused open both give null; a refused one makes no handle and so is not
  // counted.
  for (const auto& d : devices_)
    if (d->Info().path == path) return d->refuseOpen ? nullptr : std::make_unique<FakeHidHandle>(d);
  return nullptr;
}

}  // namespace quillon::test
