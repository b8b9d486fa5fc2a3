/*
 * Converts between a 48-bit Bluetooth address and its colon-separated text.
 */
#include "ports/bluetooth/BtAddress.h"

#include <cstdio>

namespace quillon {

std::string FormatBtAddress(std::optional<std::uint64_t> address) {
  if (!address) return {};
  const std::uint64_t a = *address;
  // Seventeen characters and the terminator.
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", unsigned(a >> 40 & 0xFF), unsigned(a >> 32 & 0xFF),
                unsigned(a >> 24 & 0xFF), unsigned(a >> 16 & 0xFF), unsigned(a >> 8 & 0xFF), unsigned(a & 0xFF));
  return text;
}

std::optional<std::uint64_t> ParseBtAddress(const std::string& text) {
  unsigned b[6];
  char tail = 0;
  // The seventh field catches leftovers: "0:1b:35:0a:bc:def" has 17 characters, but its final "f"
  // lands in tail, making the count 7.
  if (text.size() != 17 ||
      std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
    return std::nullopt;
  std::uint64_t a = 0;
  for (unsigned byte : b) a = (a << 8) | byte;
  return a;
}

}  // namespace quillon
