// The PNG reader over arbitrary bytes. Random changes nearly always break a chunk's checksum,
// which stops the reader at once; the checksums are made right first so the fuzzer reaches
// the chunks themselves.
#include <vector>

#include "tests/fuzz/PictureFuzz.h"

namespace {

std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void FixChecksums(std::vector<std::uint8_t>& b) {
  std::size_t at = 8;  // after the signature
  while (b.size() - at >= 12) {
    const std::uint32_t length = (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
    if (length > b.size() - at - 12) return;
    const std::uint32_t crc = Crc(&b[at + 4], length + 4);
    for (int i = 0; i < 4; ++i) b[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> png(kSignature, kSignature + 8);
  // Inputs may carry the signature or not; either way the reader gets one.
  const bool signed_ = size >= 8 && std::equal(kSignature, kSignature + 8, data);
  png.insert(png.end(), data + (signed_ ? 8 : 0), data + size);
  FixChecksums(png);
  quillon::fuzz::FuzzReader(quillon::DecodePngRows, png);
  return 0;
}
