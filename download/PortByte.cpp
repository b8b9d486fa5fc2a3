#include "download/PortByte.h"

#include "ports/PortRegistry.h"
#include "ports/VirtualPort.h"

namespace quillon {

std::atomic<bool> g_bReadTimeout{false};

std::uint8_t ReadPortByte(int timeoutMs) {
  g_bReadTimeout = false;
  CVirtualPort* port = g_pActivePort;
  std::uint8_t byte = 0;
  if (!port) {
    g_bReadTimeout = true;
    return byte;
  }
  CommTimeouts timeouts;
  const auto t = static_cast<std::uint32_t>(timeoutMs);
  timeouts.ReadIntervalTimeout = t;
  timeouts.ReadTotalTimeoutMultiplier = t;
  timeouts.ReadTotalTimeoutConstant = t;
  timeouts.WriteTotalTimeoutMultiplier = 100;
  timeouts.WriteTotalTimeoutConstant = 1000;
  port->SetTimeouts(timeouts);
  if (port->Read(&byte, 1, 0) != 1) {
    g_bReadTimeout = true;
    byte = 0;
  }
  return byte;
}

void WritePortByte(std::uint8_t byte) {
  if (CVirtualPort* port = g_pActivePort) port->Write(&byte, 1);
}

}  // namespace quillon
