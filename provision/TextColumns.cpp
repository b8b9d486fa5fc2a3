/*
 * Measures, cuts and pads UTF-8 text by terminal columns instead of bytes. All three functions
 * rest on NextCharacter, which decodes one character and classes it as zero, one or two columns
 * wide.
 */
#include "provision/TextColumns.h"

#include <algorithm>
#include <cstdint>

namespace quillon::provision {
namespace {

bool Wide(std::uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

bool Combining(std::uint32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200D;
}

// The character at `at`: how many bytes it takes and how many columns it shows in.
std::size_t NextCharacter(const std::string& utf8, std::size_t at, std::size_t& columns) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  // A stray continuation byte (0x80 to 0xBF) counts as a character of one byte, so the walk always
  // moves on.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // The mask keeps the lead byte's payload bits. For E4 B8 AD the length is 3, the mask 0x0F, and
  // the result 0x4E2D, which is two columns wide.
  std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length && at + k < utf8.size(); ++k)
    c = (c << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
  columns = Combining(c) ? 0 : Wide(c) ? 2 : 1;
  // May reach past the end when the text stops inside a character; FitToColumns clamps for that.
  return length;
}

}  // namespace

std::size_t TextColumns(const std::string& utf8) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t width = 0;
    i += NextCharacter(utf8, i, width);
    columns += width;
  }
  return columns;
}

std::string FitToColumns(const std::string& utf8, std::size_t columns) {
  if (TextColumns(utf8) <= columns) return utf8;
  const std::string more = "...";
  // Also keeps the subtraction below from wrapping around.
  if (columns <= more.size()) return more.substr(0, columns);
  std::size_t used = 0;
  std::size_t end = 0;
  while (end < utf8.size()) {
    std::size_t width = 0;
    const std::size_t length = NextCharacter(utf8, end, width);
    // Five wide characters cut to 8 columns leave 5 beside the dots: two fit, a third would need
    // 6, so the result is 7 columns wide.
    if (used + width > columns - more.size()) break;
    used += width;
    end += length;
  }
  return utf8.substr(0, std::min(end, utf8.size())) + more;
}

std::string PadToColumns(std::string text, std::size_t columns) {
  const std::size_t has = TextColumns(text);
  if (has < columns) text.append(columns - has, ' ');
  return text;
}

}  // namespace quillon::provision
