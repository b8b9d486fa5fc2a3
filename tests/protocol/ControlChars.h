#pragma once
// Control characters as they arrive in pasted or typed UTF-8 text: every value that goes into
// a command line is tried with each of them.
#include <string>
#include <vector>

namespace quillon::test {

struct ControlCharCase {
  const char* name;
  std::string text;     // the character as UTF-8 bytes
  const char* escaped;  // how a message shows it
};

inline const std::vector<ControlCharCase>& ControlChars() {
  static const std::vector<ControlCharCase> cases = {
      {"CR", "\r", "\\r"},
      {"LF", "\n", "\\n"},
      {"CR LF", "\r\n", "\\r"},
      {"NUL", std::string(1, '\0'), "\\0"},
      {"TAB", "\t", "\\t"},
      {"ESC", "\x1b", "\\x1b"},
      {"DEL", "\x7f", "\\x7f"},
      {"SOH", "\x01", "\\x01"},
      {"US", "\x1f", "\\x1f"},
      {"C1 NEL", "\xc2\x85", "\\u0085"},
      {"C1 CSI", "\xc2\x9b", "\\u009b"},
  };
  return cases;
}

}  // namespace quillon::test
