/*
 * Converts service classes between text and GUID, checking the whole text before reading a number
 * from it.
 */
#include "ports/bluetooth/BtGuidWin32.h"

#include <cctype>
#include <cstdio>

namespace quillon {

std::optional<GUID> GuidFromText(const std::string& text) {
  if (text.size() != 36) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // The cast matters because isxdigit is undefined for negative char values. Once this loop
    // passes, std::stoul cannot throw below.
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  }
  const auto hex = [&](std::size_t at, std::size_t digits) {
    return static_cast<unsigned long>(std::stoul(text.substr(at, digits), nullptr, 16));
  };
  GUID guid{};
  guid.Data1 = hex(0, 8);
  guid.Data2 = static_cast<unsigned short>(hex(9, 4));
  guid.Data3 = static_cast<unsigned short>(hex(14, 4));
  guid.Data4[0] = static_cast<unsigned char>(hex(19, 2));
  guid.Data4[1] = static_cast<unsigned char>(hex(21, 2));
  // The last group starts at 24, after the dash at 23; i = 5 reads the digits at 34 and 35.
  for (std::size_t i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<unsigned char>(hex(24 + 2 * i, 2));
  return guid;
}

std::string GuidText(const GUID& g) {
  char text[37];
  // Data1 to Data3 print as numbers, Data4 byte by byte.
  std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

}  // namespace quillon
