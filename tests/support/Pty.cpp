/*
 * Opens a pseudo-terminal and keeps both ends for the life of the object. The constructor makes
 * the master non-blocking, so reading and writing wait in poll with their own limits, and holds
 * the slave open with raw settings that later openers of the path find in place.
 */
#include "tests/support/Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

#include "ports/serial/SerialLine.h"

namespace quillon::test {

PtyPair::PtyPair() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("no pty name");
  slavePath_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Put the line in raw mode once, so that the code under test sees bytes, not a tty's cooking.
  slaveKeepAlive_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  LineSettings raw;
  raw.BaudRate = 9600;
  if (slaveKeepAlive_ >= 0) serial_line::Set(slaveKeepAlive_, raw);
}

PtyPair::~PtyPair() {
  if (slaveKeepAlive_ >= 0) ::close(slaveKeepAlive_);
  if (master_ >= 0) ::close(master_);
}

std::vector<std::uint8_t> PtyPair::ReadAvailable(int timeoutMs, int quietMs) {
  std::vector<std::uint8_t> out;
  int wait = timeoutMs;
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    // The first pass waits timeoutMs, later ones quietMs, restarted by every read: with the
    // defaults, 1000 ms for the first byte, then 50 ms after each chunk. Silence gives an empty
    // vector.
    if (::poll(&p, 1, wait) <= 0) break;
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
    wait = quietMs;
  }
  return out;
}

void PtyPair::WriteBytes(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    // A write may take only part of the bytes; done keeps the place, and a full buffer is waited
    // out below.
    if (n > 0) done += static_cast<std::size_t>(n);
    else {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 100);
    }
  }
}

std::uint32_t PtyPair::SlaveBaud() const { return serial_line::CurrentBaud(master_); }

}  // namespace quillon::test
