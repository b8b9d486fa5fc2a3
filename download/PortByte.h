#pragma once
// Single-byte exchange with a time-out on a link, for the block transfer.
#include <atomic>
#include <cstdint>

#include "ports/Link.h"

namespace quillon {

// Reads one byte from the link's port, waiting about `timeoutMs` (the serial port up to twice
// that). Sets the link's ReadTimeout() (each link has its own, so transfers on several links
// never see each other's time-outs) when the read did not deliver exactly one byte; the
// value then means nothing.
std::uint8_t ReadPortByte(Link& link, int timeoutMs);

// Writes one byte to the link's port; the count written is ignored.
void WritePortByte(Link& link, std::uint8_t byte);

}  // namespace quillon
