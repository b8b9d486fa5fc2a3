/*
 * Checks outside text before it goes into a command line and words the refusal.
 * CommandValueProblem looks for a control character first and for excess length second, and
 * returns the message for the first problem it meets. FindControlChar reports where the character
 * sits and how many bytes it takes, and EscapeOne uses that length to choose how to print it.
 */
#include "protocol/CommandValue.h"

#include <cstdio>

#include "base/TextFormat.h"
#include "protocol/Commands.h"

namespace quillon::cmd {
namespace {

// The bounds test comes first, so a C2 that is the last byte is no match and passes as an ordinary
// byte.
bool IsC1(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xC2 &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

std::string EscapeOne(std::string_view text, std::size_t i, std::size_t length) {
  const auto byte = static_cast<unsigned char>(text[i]);
  char hex[16];
  if (length == 2) {
    std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(text[i + 1])));
    return hex;
  }
  switch (byte) {
    case '\r': return "\\r";
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\0': return "\\0";
    default: break;
  }
  std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(byte));
  return hex;
}

}  // namespace

std::optional<ControlChar> FindControlChar(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return ControlChar{i, 1};
    if (IsC1(text, i)) return ControlChar{i, 2};
  }
  return std::nullopt;
}

std::string Escaped(std::string_view text, std::size_t maxChars) {
  std::string out;
  std::size_t i = 0;
  // Past maxChars only to finish a UTF-8 sequence, so the quote never ends half-way through one.
  auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  for (; i < text.size() && (i < maxChars || continues(i)); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      out += EscapeOne(text, i, 1);
    } else if (IsC1(text, i)) {
      out += EscapeOne(text, i, 2);
      ++i;
    } else if (byte == '\\') {
      out += "\\\\";
    } else {
      out += static_cast<char>(byte);
    }
  }
  if (i < text.size()) out += "...";
  return out;
}

std::string CommandValueProblem(const CommandValue& what, std::string_view value, std::string_view line) {
  if (const auto control = FindControlChar(value)) {
    if (what.secret) return FormatText(texts::kSecretHasControlCharFormat, what.label);
    // Escaping also turns a zero byte into \0, so c_str() carries the whole quote.
    return FormatText(texts::kValueHasControlCharFormat, what.label, Escaped(value).c_str(),
                      EscapeOne(value, control->offset, control->length).c_str());
  }
  if (!FitsCommandBuffer(line)) {
    // Bytes left for the value after the fixed text and the terminating zero: a rename line has 19
    // bytes besides the name, so 1024 - 1 - 19 = 1004.
    const std::size_t room = kCommandBufferSize - 1 - (line.size() - value.size());
    if (what.secret) return FormatText(texts::kSecretTooLongFormat, what.label);
    return FormatText(texts::kValueTooLongFormat, what.label, Escaped(value).c_str(), value.size(), room);
  }
  return {};
}

}  // namespace quillon::cmd
