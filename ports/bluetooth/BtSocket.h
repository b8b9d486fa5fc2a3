#pragma once
// The connected stream to a printer as the system holds it, and the few calls the Bluetooth
// port makes on it: a descriptor on POSIX, a Winsock SOCKET on Windows.
#include <cstdint>

namespace quillon {

#ifdef _WIN32
using BtSocket = std::uintptr_t;                                          // SOCKET
inline constexpr BtSocket kNoBtSocket = ~static_cast<std::uintptr_t>(0);  // INVALID_SOCKET
#else
using BtSocket = int;
inline constexpr BtSocket kNoBtSocket = -1;
#endif

namespace bt_socket {

// Makes reads and writes block, each for at most timeoutMs; false when a setting fails.
bool SetBlockingTimeouts(BtSocket socket, int timeoutMs);
// One receive or send. Returns the byte count; 0 on failure, with *lost telling whether the
// link is gone (closed by the printer, reset, or silent past the time-out).
int Receive(BtSocket socket, void* buffer, int size, bool* lost);
int Send(BtSocket socket, const void* data, int length, bool* lost);
// Wakes a receive still waiting on another thread, then releases the socket.
void ShutdownAndClose(BtSocket socket);

}  // namespace bt_socket
}  // namespace quillon
