// The reader for BMPs of every depth over arbitrary bytes. Random bytes rarely make a BMP whose
// size matches its header, so an input that does not start with "BM" describes one instead:
// header kind, depth, coding, geometry and palette from its first bytes, the pixels (or the
// run-length codes) from the rest. Inputs starting with "BM" go to the reader as they are.
#include <algorithm>
#include <vector>

#include "tests/fuzz/PictureFuzz.h"

namespace {

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> Shaped(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return {data, data + size};
  static constexpr std::uint32_t kInfoSizes[] = {40, 12, 56, 108, 124, 64, 16, 40};
  static constexpr int kBits[] = {1, 2, 4, 8, 16, 24, 32, 8};
  static constexpr std::uint32_t kCodings[] = {0, 1, 2, 3, 6, 0, 0, 4};
  const std::uint32_t infoSize = kInfoSizes[data[0] & 7];
  const int bits = kBits[(data[0] >> 3) & 7];
  const std::uint32_t coding = kCodings[data[1] & 7];
  const int width = 1 + data[2] % 64;
  const int height = (1 + data[3] % 32) * (data[1] & 0x80 ? -1 : 1);
  const std::size_t palette = bits <= 8 ? data[4] % ((1u << bits) + 2) : 0;
  const std::size_t masks = infoSize == 40 && (coding == 3 || coding == 6) ? (coding == 6 ? 16 : 12) : 0;
  const std::size_t offset = 14 + infoSize + masks + palette * (infoSize == 12 ? 3 : 4);
  std::vector<std::uint8_t> b(offset, 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 10, static_cast<std::uint32_t>(offset));
  Put32(b, 14, infoSize);
  if (infoSize == 12) {
    b[18] = static_cast<std::uint8_t>(width), b[20] = static_cast<std::uint8_t>(height < 0 ? -height : height);
    b[22] = 1, b[24] = static_cast<std::uint8_t>(bits);
  } else {
    Put32(b, 18, static_cast<std::uint32_t>(width));
    Put32(b, 22, static_cast<std::uint32_t>(height));
    b[26] = 1, b[28] = static_cast<std::uint8_t>(bits);
    if (infoSize >= 40) Put32(b, 30, coding), Put32(b, 46, static_cast<std::uint32_t>(data[5] & 1 ? palette : 0));
  }
  // Masks and palette entries, then the pixels, all from the rest of the input.
  const std::uint8_t* rest = data + 8;
  const std::size_t restSize = size - 8;
  for (std::size_t i = 54; i < offset && restSize; ++i) b[i] = rest[i % restSize];
  b.insert(b.end(), rest, rest + restSize);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const bool raw = size >= 2 && input[0] == 'B' && input[1] == 'M';
  const std::vector<std::uint8_t> bmp = raw ? std::vector<std::uint8_t>(input, input + size) : Shaped(input, size);
  quillon::fuzz::FuzzReader(quillon::DecodeBmpRows, bmp);
  return 0;
}
