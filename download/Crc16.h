#pragma once
#include <cstdint>

namespace quillon {

// CRC-16/XMODEM (polynomial 0x1021, start 0, not reflected, no final XOR), table-driven.
std::uint16_t CalcCrc16(const std::uint8_t* data, int length);

}  // namespace quillon
