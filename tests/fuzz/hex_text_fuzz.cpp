// Hexadecimal text to bytes over arbitrary text and delimiters.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/HexText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  if (size == 0) return 0;
  // The first bytes choose the delimiters, the rest is the text.
  const std::size_t delimiterCount = data[0] % 4;
  if (size < 1 + delimiterCount) return 0;
  const std::string delimiters(reinterpret_cast<const char*>(data + 1), delimiterCount);
  const std::string_view text(reinterpret_cast<const char*>(data + 1 + delimiterCount), size - 1 - delimiterCount);

  const std::vector<std::uint8_t> before{0xA5, 0x5A};
  std::vector<std::uint8_t> bytes = before;
  std::string bad;
  const bool ok = HexTextToBytes(text, bytes, delimiters.empty() ? std::string_view(" ") : delimiters, &bad);
  // A refused text appends nothing; an accepted one only appends.
  if (!ok && bytes != before) __builtin_trap();
  if (bytes.size() < before.size() || bytes[0] != before[0] || bytes[1] != before[1]) __builtin_trap();
  if (!ok) return 0;

  // What was read, written back as hex, reads back the same.
  std::string again;
  char hex[4];
  for (std::size_t i = before.size(); i < bytes.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02x ", bytes[i]);
    again += hex;
  }
  std::vector<std::uint8_t> round;
  if (!HexTextToBytes(again, round, " ") ||
      !std::equal(round.begin(), round.end(), bytes.begin() + before.size(), bytes.end()) ||
      round.size() != bytes.size() - before.size())
    __builtin_trap();
  return 0;
}
