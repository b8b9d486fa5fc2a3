#include "tests/support/FakeBluetooth.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillon::test {

FakeBluetoothStack::FakeBluetoothStack() { SetBluetoothStack(this); }

FakeBluetoothStack::~FakeBluetoothStack() {
  SetBluetoothStack(nullptr);
  for (int fd : printerFds_) ::close(fd);
}

int FakeBluetoothStack::PrinterFd() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return printerFds_.empty() ? -1 : printerFds_.back();
}

int FakeBluetoothStack::Connects() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(printerFds_.size());
}

std::vector<int> FakeBluetoothStack::InquiryMultipliers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inquiries_;
}

std::vector<std::string> FakeBluetoothStack::PinsOffered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pins_;
}

FakeBtDevice* FakeBluetoothStack::Find(std::uint64_t address) {
  for (auto& d : devices)
    if (d.dev.address == address) return &d;
  return nullptr;
}

std::vector<std::string> FakeBluetoothStack::FindRadios() { return radios; }

std::optional<std::vector<RemoteDev>> FakeBluetoothStack::KnownDevices() {
  if (lookupFails) return std::nullopt;
  std::vector<RemoteDev> list;
  for (const auto& d : devices)
    if (d.known) list.push_back(d.dev);
  return list;
}

std::optional<std::vector<RemoteDev>> FakeBluetoothStack::InquireDevices(const std::string& radio,
                                                                         const BtSearchFlags&, int timeoutMultiplier) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inquiries_.push_back(timeoutMultiplier);
  }
  if (std::find(radios.begin(), radios.end(), radio) == radios.end()) return std::nullopt;
  std::vector<RemoteDev> list;
  for (auto& d : devices)
    if (d.inRange) {
      d.known = true;
      list.push_back(d.dev);
    }
  return list;
}

bool FakeBluetoothStack::GetDeviceInfo(const std::string& radio, std::uint64_t address) {
  const FakeBtDevice* d = Find(address);
  return !radio.empty() && d && d->infoAvailable;
}

BtAuthResult FakeBluetoothStack::Authenticate(const std::string&, std::uint64_t address, const std::string& pin) {
  FakeBtDevice* d = Find(address);
  if (!d) return BtAuthResult::Failed;
  if (d->paired) return BtAuthResult::AlreadyPaired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pins_.push_back(pin);
  }
  if (pin != d->pin) return BtAuthResult::Failed;
  d->paired = true;
  return BtAuthResult::Paired;
}

BtServiceResult FakeBluetoothStack::EnableSerialService(std::uint64_t address) {
  const FakeBtDevice* d = Find(address);
  return d && !d->serviceEnableFails ? BtServiceResult::Enabled : BtServiceResult::Failed;
}

std::optional<std::vector<std::string>> FakeBluetoothStack::InstalledServices(std::uint64_t address,
                                                                              std::size_t room) {
  const FakeBtDevice* d = Find(address);
  if (!d || d->services.size() > room) return std::nullopt;
  return d->services;
}

int FakeBluetoothStack::Connect(std::uint64_t address, const std::string& serviceClass, int* fd) {
  const FakeBtDevice* d = Find(address);
  if (!d) return EHOSTUNREACH;
  if (d->connectError) return d->connectError;
  if (std::find(d->services.begin(), d->services.end(), serviceClass) == d->services.end()) return ECONNREFUSED;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return errno;
  std::lock_guard<std::mutex> lock(mutex_);
  printerFds_.push_back(fds[1]);
  *fd = fds[0];
  return 0;
}

}  // namespace quillon::test
