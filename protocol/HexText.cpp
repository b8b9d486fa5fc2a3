#include "protocol/HexText.h"

#include <cctype>

#include "protocol/ProtocolTexts.h"

namespace quillon {
namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The low 8 bits of the token's value, or -1 when the token is not a hexadecimal number.
// Only the last two digits matter, so any length is read without overflow.
int TokenByte(std::string_view token) {
  std::size_t i = 0;
  const std::size_t end = token.size();
  while (i < end && IsSpace(token[i])) ++i;
  bool negative = false;
  if (i < end && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  if (i + 1 < end && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X') && i + 2 < end &&
      HexDigit(token[i + 2]) >= 0)
    i += 2;
  unsigned value = 0;
  std::size_t digits = 0;
  for (; i < end && HexDigit(token[i]) >= 0; ++i, ++digits) value = (value << 4 | HexDigit(token[i])) & 0xFF;
  while (i < end && IsSpace(token[i])) ++i;
  if (digits == 0 || i != end) return -1;
  if (negative) value = (0x100 - value) & 0xFF;
  return static_cast<int>(value);
}

}  // namespace

bool HexTextToBytes(std::string_view text, std::vector<std::uint8_t>& bytes, std::string_view delimiters,
                    std::string* badToken) {
  std::vector<std::uint8_t> parsed;
  std::size_t pos = 0;
  for (;;) {
    pos = text.find_first_not_of(delimiters, pos);
    if (pos == std::string_view::npos) break;
    std::size_t next = text.find_first_of(delimiters, pos);
    if (next == std::string_view::npos) next = text.size();
    const std::string_view token = text.substr(pos, next - pos);
    const int value = TokenByte(token);
    if (value < 0) {
      if (badToken) *badToken = std::string(token);
      return false;
    }
    parsed.push_back(static_cast<std::uint8_t>(value));
    pos = next;
  }
  bytes.insert(bytes.end(), parsed.begin(), parsed.end());
  return true;
}

// Joined rather than formatted: a %s would stop at a zero byte in the token.
std::string NotHexByteMessage(const std::string& token) { return texts::kNotHexByteLead + ('"' + token + '"'); }

}  // namespace quillon
