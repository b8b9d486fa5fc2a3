/*
 * Exchanges single bytes over a link's port and reports a failed read through the link's flag, not
 * the return value.
 */
#include "download/PortByte.h"

#include "ports/VirtualPort.h"

namespace quillon {

std::uint8_t ReadPortByte(Link& link, int timeoutMs) {
  std::atomic<bool>& timedOut = link.ReadTimeout();
  // Cleared on entry, since the flag would otherwise still show an earlier read's time-out.
  timedOut = false;
  CVirtualPort* port = link.Port();
  std::uint8_t byte = 0;
  if (!port) {
    timedOut = true;
    return byte;
  }
  CommTimeouts timeouts;
  const auto t = static_cast<std::uint32_t>(timeoutMs);
  timeouts.ReadIntervalTimeout = t;
  // Multiplier times one byte plus constant makes the total: 1000 ms can become 2000.
  timeouts.ReadTotalTimeoutMultiplier = t;
  timeouts.ReadTotalTimeoutConstant = t;
  timeouts.WriteTotalTimeoutMultiplier = 100;
  timeouts.WriteTotalTimeoutConstant = 1000;
  port->SetTimeouts(timeouts);
  if (port->Read(&byte, 1, 0) != 1) {
    timedOut = true;
    byte = 0;
  }
  return byte;
}

void WritePortByte(Link& link, std::uint8_t byte) {
  if (CVirtualPort* port = link.Port()) port->Write(&byte, 1);
}

}  // namespace quillon
