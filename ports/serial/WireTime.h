#pragma once
// How long bytes take on a serial line: what a write leaves behind it, and what a printer
// at the other end waits for before it can answer.
#include <chrono>
#include <cstdint>

namespace quillon {

// 8N1: a start bit, eight data bits and a stop bit for every byte.
inline constexpr int kBitsPerByte = 10;

// The wire time of `bytes` at `baud`, unscaled; zero for an unknown rate.
inline std::chrono::nanoseconds WireTime(std::uint64_t bytes, std::uint32_t baud) {
  if (baud == 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(bytes * kBitsPerByte * 1'000'000'000ULL / baud);
}

}  // namespace quillon
