#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "ports/bluetooth/BtSocket.h"

namespace quillon::bt_socket {
namespace {

// The socket errors after which the link is gone. A receive time-out reads as EAGAIN here,
// and an orderly shutdown by the printer as a zero-length receive.
bool LinkLost(int error) {
  switch (error) {
    case ENOTSOCK:
    case EBADF:
    case ENETDOWN:
    case ENOTCONN:
    case ESHUTDOWN:
    case EPIPE:
    case ECONNRESET:
    case ETIMEDOUT:
    case EAGAIN: return true;
    default: return false;
  }
}

bool SetTimeout(int fd, int option, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

}  // namespace

bool SetBlockingTimeouts(BtSocket fd, int timeoutMs) {
  // BlueZ hands the RFCOMM socket over non-blocking: a receive before the printer's answer
  // would fail at once, and the time-outs would never apply.
  const int flags = ::fcntl(fd, F_GETFL);
  const bool blocking = flags >= 0 && ((flags & O_NONBLOCK) == 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0);
  return blocking && SetTimeout(fd, SO_RCVTIMEO, timeoutMs) && SetTimeout(fd, SO_SNDTIMEO, timeoutMs);
}

int Receive(BtSocket fd, void* buffer, int size, bool* lost) {
  ssize_t n;
  do n = ::recv(fd, buffer, static_cast<std::size_t>(size), 0);
  while (n < 0 && errno == EINTR);
  *lost = n <= 0 && LinkLost(n == 0 ? ESHUTDOWN : errno);
  return n > 0 ? static_cast<int>(n) : 0;
}

int Send(BtSocket fd, const void* data, int length, bool* lost) {
  ssize_t n;
  do n = ::send(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  *lost = n <= 0 && LinkLost(n == 0 ? ESHUTDOWN : errno);
  return n > 0 ? static_cast<int>(n) : 0;
}

void ShutdownAndClose(BtSocket fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace quillon::bt_socket
