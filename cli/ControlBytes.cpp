/*
 * Copies printable ASCII, line ends, tabs and well-formed UTF-8 through, and turns each other byte
 * into a four-character escape.
 */
#include "cli/ControlBytes.h"

#include <cstdint>
#include <cstdio>

namespace quillon::cli {
namespace {

// The length of the well-formed UTF-8 sequence at `at` for a character a terminal only
// draws (C1 controls, U+0080 to U+009F, are orders too), or 0.
std::size_t DrawnSequence(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 0;
  // The shift keeps just the payload bits of the lead: E2 82 AC has length 3, so E2 & 0x0F gives
  // 2, and the two continuation bytes make it 0x20AC.
  std::uint32_t code = lead & (0x7Fu >> length);
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, surrogates and values past Unicode's end: E0 80 80 decodes to 0, below
  // the 0x800 that three bytes must reach.
  if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code <= 0x9F ? 0 : length;
}

}  // namespace

std::string ShowControlBytes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t') {
      out += text[i++];
      continue;
    }
    if (const std::size_t length = c >= 0x80 ? DrawnSequence(text, i) : 0) {
      out.append(text, i, length);
      i += length;
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    out += escaped;
    // Only one byte is used up, so a valid character right after a broken sequence is still
    // recognised.
    ++i;
  }
  return out;
}

}  // namespace quillon::cli
