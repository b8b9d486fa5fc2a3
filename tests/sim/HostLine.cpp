/*
 * Drives one end of a pty or socketpair through a non-blocking descriptor that the object owns.
 * Send and Read do their waiting in poll.
 */
#include "tests/sim/HostLine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

#include "ports/serial/SerialLine.h"

namespace quillon::sim::test {

HostLine::HostLine(const std::string& ptyPath, std::uint32_t baud) {
  fd_ = ::open(ptyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open " + ptyPath);
  SetBaud(baud);
}

HostLine::HostLine(int socketFd) : fd_(socketFd) { ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK); }

HostLine::~HostLine() { Close(); }

// Setting fd_ to -1 lets the destructor run after an explicit Close without closing twice.
void HostLine::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void HostLine::SetBaud(std::uint32_t baud) {
  LineSettings raw;
  raw.BaudRate = baud;
  if (serial_line::Set(fd_, raw) != 0) throw std::runtime_error("cannot set the line");
}

bool HostLine::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // A full buffer is no failure: wait up to 100 ms for room and let the next write tell whether
    // there is some.
    if (n < 0 && errno != EAGAIN) return false;
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, 100);
  }
  return true;
}

std::string HostLine::Read(int timeoutMs, int quietMs) {
  std::string out;
  int wait = timeoutMs;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN)) break;
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // End of input and errors return what has come so far, so an empty result does not tell them
    // from a timeout.
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    wait = quietMs;
  }
  return out;
}

}  // namespace quillon::sim::test
