/*
 * Runs one thread that moves bytes between a device and the printer core, which sits behind a
 * socketpair. Each round polls the wake descriptor, the printer's socket and whatever the device
 * adds; host bytes enter through FromHost, answers leave through FromPrinter. The gone flag ends
 * the loop and keeps the device from being taken away twice.
 */
#include "sim/DeviceBridge.h"

#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace quillon::sim {

DeviceBridge::DeviceBridge(std::unique_ptr<BridgedDevice> device, const Options& options, std::size_t hostChunk)
    : device_(std::move(device)),
      unplugAfterBytes_(options.faults.unplugAfterBytes),
      chunk_(hostChunk),
      wake_(::eventfd(0, EFD_CLOEXEC)) {
  int pair[2];
  if (!wake_.Valid() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    throw std::runtime_error("cannot make the printer's socket");
  printerSide_.Reset(pair[0]);
  printerEnd_.Reset(pair[1]);
  printer_ = std::make_unique<VirtualPrinter>(options);
  printer_->Start(printerEnd_.Get());
  thread_ = std::thread([this] { Run(); });
}

DeviceBridge::~DeviceBridge() {
  stopping_ = true;
  const std::uint64_t one = 1;
  // The poll in Run has no timeout, so this write is what wakes it for the join.
  [[maybe_unused]] ssize_t n = ::write(wake_.Get(), &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  printer_->Stop();
  device_.reset();
}

void DeviceBridge::Run() {
  std::vector<pollfd> fds;
  while (!stopping_ && !gone_) {
    fds.assign({{wake_.Get(), POLLIN, 0}, {printerSide_.Get(), POLLIN, 0}});
    device_->Watch(fds);
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    // The first two entries are the bridge's own; the device sees only those it added.
    device_->Serve(std::span<const pollfd>(fds).subspan(2), *this);
    // A device that has gone says nothing more.
    if (fds[1].revents && !gone_) FromPrinter();
  }
}

void DeviceBridge::FromHost(const std::uint8_t* bytes, std::size_t size) {
  const int unplugAt = unplugAfterBytes_;
  // With a limit of 100 and 90 already in, a chunk of 20 is cut to 10; the inner min keeps the
  // subtraction from wrapping.
  if (unplugAt > 0) size = std::min<std::uint64_t>(size, unplugAt - std::min<std::uint64_t>(received_, unplugAt));
  for (std::size_t off = 0; off < size;) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE.
    const ssize_t w = ::send(printerSide_.Get(), bytes + off, size - off, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    off += static_cast<std::size_t>(w);
  }
  received_ += size;
  if (unplugAt > 0 && received_ >= static_cast<std::uint64_t>(unplugAt) && !gone_.exchange(true))
    device_->Unplug(received_);
}

void DeviceBridge::FromPrinter() {
  const ssize_t n = ::recv(printerSide_.Get(), chunk_.data(), chunk_.size(), MSG_DONTWAIT);
  if (n < 0) return;
  if (n == 0) {
    // The printer dropped the link (the hang-up fault).
    if (!gone_.exchange(true)) device_->HangUp();
    return;
  }
  device_->ToHost(chunk_.data(), static_cast<std::size_t>(n));
}

}  // namespace quillon::sim
