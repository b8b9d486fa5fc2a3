#pragma once
// A device link (the USB link of the desktop's) whose far end is a socket: a virtual printer
// serves it, or a test writes the printer's replies itself. Reads wait like the USB link
// (500 ms for something to arrive) and return 0 when nothing came.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/Clock.h"
#include "base/InstalledUi.h"
#include "ports/OwnedLink.h"
#include "ports/hid/UsbPort.h"
#include "ports/serial/SerialException.h"
#include "sim/VirtualPrinter.h"
#include "tests/support/DesktopLinkHolder.h"

namespace quillon::test {

class SocketDevicePort : public CUSBPort {
 public:
  explicit SocketDevicePort(int fd) : fd_(fd) {}
  ~SocketDevicePort() override { ::close(fd_); }

  using CVirtualPort::Open;
  using CVirtualPort::Read;
  using CVirtualPort::Write;
  void Open(const std::string&, std::uint32_t, Parity, std::uint8_t, StopBits, FlowControl, bool) override {}
  bool IsOpen() const override { return true; }
  int Read(void* buffer, int size, int) override {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, clock::ScaledMs(500)) <= 0) return 0;
    const ssize_t n = ::recv(fd_, buffer, static_cast<std::size_t>(size), 0);
    return n > 0 ? static_cast<int>(n) : 0;
  }
  int Write(const void* data, int size) override {
    if (++writes_ == throwAtWrite) throw CSerialException(EIO);
    const int wanted = writeLimit > 0 && writeLimit < size ? writeLimit : size;
    const ssize_t n = ::send(fd_, data, static_cast<std::size_t>(wanted), MSG_NOSIGNAL);
    return n > 0 ? static_cast<int>(n) : 0;
  }

  int throwAtWrite = 0;  // the write (1-based) that fails with a port exception; 0 none
  int writeLimit = 0;    // at most this many bytes per write (a short write); 0 no limit

 private:
  int fd_;
  int writes_ = 0;
};

// The USB link over a socket device: opens and closes with the messages the USB link sends.
class SocketLink : public RatelessLink {
 public:
  explicit SocketLink(int fd) : RatelessLink(InstalledUi(), nullptr), port_(fd) {}
  int Kind() const override { return PORT_USB; }
  std::string Name() const override { return "usb"; }
  bool Open() override {
    if (!Usable()) return false;
    Ui().SendMainMessage(WM_PORT_OPENED);
    return true;
  }
  bool Close() override {
    if (!Usable()) return false;
    port_.Close();
    Ui().SendMainMessage(WM_PORT_CLOSED);
    return true;
  }
  CVirtualPort* Port() const override { return &port_; }
  SocketDevicePort& Device() { return port_; }

 private:
  mutable SocketDevicePort port_;
};

// Gives the holder a fresh desktop link whose USB link is the device link, and chooses it. The
// desktop link owns the port and frees it when the holder makes the next one.
class DeviceLink {
 public:
  explicit DeviceLink(DesktopLinkHolder& holder) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    auto link = std::make_unique<SocketLink>(fds[0]);
    port_ = &link->Device();
    peer_ = fds[1];
    holder.ResetDesk(std::move(link));
    holder.Desk().Select(PORT_USB);
  }
  ~DeviceLink() {
    if (printer_) printer_->Stop();
    ::close(peer_);
  }
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  SocketDevicePort& Port() { return *port_; }
  int PeerFd() const { return peer_; }
  // Puts a virtual printer on the far end.
  sim::VirtualPrinter& StartPrinter(sim::Options options = {}) {
    printer_ = std::make_unique<sim::VirtualPrinter>(options);
    printer_->Start(peer_);
    return *printer_;
  }
  void PeerWrite(const std::string& bytes) { ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // What the link wrote so far (without a printer on the far end).
  std::string PeerRead() {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) out.append(buffer, n);
    return out;
  }

 private:
  SocketDevicePort* port_;
  int peer_;
  std::unique_ptr<sim::VirtualPrinter> printer_;
};

}  // namespace quillon::test
