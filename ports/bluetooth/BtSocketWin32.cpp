#include "ports/bluetooth/BtSocket.h"

#include <winsock2.h>

namespace quillon::bt_socket {
namespace {

// The errors after which the link is gone: the five the Winsock port always closed on, and
// the resets a dropped radio link gives. A zero-length receive is the printer's shutdown.
bool LinkLost(int error) {
  switch (error) {
    case WSAENOTSOCK:
    case WSAENETDOWN:
    case WSAENOTCONN:
    case WSAESHUTDOWN:
    case WSAETIMEDOUT:
    case WSAECONNRESET:
    case WSAECONNABORTED: return true;
    default: return false;
  }
}

}  // namespace

bool SetBlockingTimeouts(BtSocket socket, int timeoutMs) {
  const DWORD ms = static_cast<DWORD>(timeoutMs);
  const auto* value = reinterpret_cast<const char*>(&ms);
  u_long blocking = 0;
  return ::ioctlsocket(socket, FIONBIO, &blocking) == 0 &&
         ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, value, sizeof ms) == 0 &&
         ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, value, sizeof ms) == 0;
}

int Receive(BtSocket socket, void* buffer, int size, bool* lost) {
  const int n = ::recv(socket, static_cast<char*>(buffer), size, 0);
  *lost = n <= 0 && (n == 0 || LinkLost(::WSAGetLastError()));
  return n > 0 ? n : 0;
}

int Send(BtSocket socket, const void* data, int length, bool* lost) {
  const int n = ::send(socket, static_cast<const char*>(data), length, 0);
  *lost = n <= 0 && (n == 0 || LinkLost(::WSAGetLastError()));
  return n > 0 ? n : 0;
}

void ShutdownAndClose(BtSocket socket) {
  ::shutdown(socket, SD_BOTH);
  ::closesocket(socket);
}

}  // namespace quillon::bt_socket
