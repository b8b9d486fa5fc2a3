#pragma once
// Reads the blocks a sender wrote the way a strict receiver would, so tests compare whole
// images instead of poking at offsets.
#include <cstdint>
#include <string>
#include <vector>

#include "download/BlockSender.h"
#include "download/Crc16.h"

namespace quillon::test {

struct DecodedTransfer {
  std::vector<std::uint8_t> image;  // the data before the end marker
  int blocks = 0;
  std::string error;  // empty when every block was well formed
};

// `blockWrites` are the block writes in order, each sent once; crc selects the trailer.
inline DecodedTransfer DecodeBlocks(const std::vector<std::vector<std::uint8_t>>& blockWrites, bool crc) {
  DecodedTransfer out;
  const std::size_t size = crc ? kCrcBlockSize : kSumBlockSize;
  for (const auto& b : blockWrites) {
    const int number = ++out.blocks;
    const std::string where = "block " + std::to_string(number) + ": ";
    if (b.size() != size) return out.error = where + "size " + std::to_string(b.size()), out;
    if (b[0] != STX) return out.error = where + "no STX", out;
    if (b[1] != (number & 0xFF) || b[2] != 0xFF - b[1]) return out.error = where + "bad number", out;
    const std::uint8_t* payload = b.data() + 3;
    if (crc) {
      const std::uint16_t sum = CalcCrc16(payload, kBlockPayload);
      if (b[1027] != (sum >> 8) || b[1028] != (sum & 0xFF)) return out.error = where + "bad CRC", out;
    } else {
      std::uint8_t sum = 0;
      for (int i = 0; i < kBlockPayload; ++i) sum = static_cast<std::uint8_t>(sum + payload[i]);
      if (b[1027] != sum) return out.error = where + "bad sum", out;
    }
    out.image.insert(out.image.end(), payload, payload + kBlockPayload);
  }
  // The fill after the marker is zero, so the marker is the last byte that is not.
  std::size_t end = out.image.size();
  while (end > 0 && out.image[end - 1] == 0) --end;
  if (end == 0 || out.image[end - 1] != END_MARKER) return out.error = "no end marker", out;
  if (out.image.size() - end >= static_cast<std::size_t>(kBlockPayload)) out.error = "marker not in last block";
  out.image.resize(end - 1);
  return out;
}

}  // namespace quillon::test
