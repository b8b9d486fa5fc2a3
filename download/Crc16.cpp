/*
 * Checksums a buffer one byte per step, using a 256-entry table built at compile time.
 */
#include "download/Crc16.h"

#include <array>

namespace quillon {
namespace {

constexpr std::array<std::uint16_t, 256> MakeTable() {
  std::array<std::uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
    // For i = 1, seven shifts turn 0x0100 into 0x8000; the eighth drops that bit and leaves
    // 0x1021.
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    table[static_cast<std::size_t>(i)] = crc;
  }
  return table;
}

constexpr auto kTable = MakeTable();

}  // namespace

std::uint16_t CalcCrc16(const std::uint8_t* data, int length) {
  std::uint32_t crc = 0;
  // The old high byte xor the data byte picks the entry; a length of 0 returns 0 without reading
  // data.
  for (int i = 0; i < length; ++i) crc = ((crc << 8) ^ kTable[((crc >> 8) ^ data[i]) & 0xFF]) & 0xFFFF;
  return static_cast<std::uint16_t>(crc);
}

}  // namespace quillon
