#pragma once
// Text from outside (typed, pasted, a file name) that goes into a command line. A control
// character in it would end the line early and make the rest a command of its own, and a
// value too long for the command buffer cannot be sent whole: such a value is refused, with a
// message that names it, before anything is sent.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/ProtocolTexts.h"

namespace quillon::cmd {

// A control character: C0 (0x00-0x1F), DEL (0x7F), or C1 (U+0080-U+009F) as UTF-8 carries
// it (C2 80 - C2 9F). Other bytes, invalid UTF-8 included, are the printer's to read.
struct ControlChar {
  std::size_t offset;  // in bytes
  std::size_t length;  // 1, or 2 for C1
};
std::optional<ControlChar> FindControlChar(std::string_view text);

// The text as a message may quote it: control characters as escapes (\r, \n, \t, \0, \x1b,
// \u0085), a backslash doubled, cut with "..." after maxChars bytes.
std::string Escaped(std::string_view text, std::size_t maxChars = 40);

// A value of a command line and how a message names it. A secret value is named by its
// label alone, never quoted.
struct CommandValue {
  const char* label;
  bool secret;
};
inline constexpr CommandValue kDeviceNameValue{texts::kDeviceNameLabel, false};
inline constexpr CommandValue kPinValue{texts::kPinLabel, true};
inline constexpr CommandValue kFontFileValue{texts::kFontFileLabel, false};

// Empty when `line`, the command line built around `value`, may be sent; otherwise the
// message that refuses it.
std::string CommandValueProblem(const CommandValue& what, std::string_view value, std::string_view line);

}  // namespace quillon::cmd
