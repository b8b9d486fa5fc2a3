/*
 * Turns INI text into classified lines, and bytes of either encoding into UTF-8 text. Each line is
 * trimmed, sorted by its first character or its first '=', and handed to the callback before the
 * next is read.
 */
#include "base/IniLines.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "base/IniFile.h"

namespace quillon {
namespace {

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string IniName(std::string s) {
  // tolower is undefined for negative values, which a plain char holding a UTF-8 byte may have.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

void ReadIniLines(const std::string& utf8, const std::function<void(const IniLine&)>& each) {
  std::istringstream lines(utf8);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    // Counted before blank lines and comments are skipped, so the number matches the line in the
    // text.
    ++number;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    IniLine out;
    out.number = number;
    if (t[0] == '[') {
      out.kind = IniLine::Kind::Section;
      const auto close = t.find(']');
      out.closed = close != std::string::npos;
      if (out.closed) {
        // "[ Set ] x" has its ']' at 6: the name becomes "set", the trailing text "x".
        out.name = IniName(Trim(t.substr(1, close - 1)));
        out.trailing = Trim(t.substr(close + 1));
      }
    } else if (const auto eq = t.find('='); eq != std::string::npos) {
      out.kind = IniLine::Kind::Entry;
      out.key = IniName(Trim(t.substr(0, eq)));
      out.value = Trim(t.substr(eq + 1));
    }
    each(out);
  }
}

std::string NarrowTextAsUtf8(std::string bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  if (!IsValidUtf8(bytes)) bytes = GbkToUtf8(bytes);
  return bytes;
}

}  // namespace quillon
