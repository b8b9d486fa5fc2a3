#pragma once
// Single-byte exchange with a time-out on the active port, for the block transfer.
#include <atomic>
#include <cstdint>

namespace quillon {

// Set by ReadPortByte when its read did not deliver exactly one byte. One transfer runs at
// a time; atomic so the flag's hand-over between worker threads is race-free.
extern std::atomic<bool> g_bReadTimeout;

// Reads one byte from g_pActivePort, waiting about `timeoutMs` (the serial port up to twice
// that). After a time-out the value means nothing: test g_bReadTimeout.
std::uint8_t ReadPortByte(int timeoutMs);

// Writes one byte to g_pActivePort; the count written is ignored.
void WritePortByte(std::uint8_t byte);

}  // namespace quillon
