#include "provision/PlanText.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "base/IniFile.h"

namespace quillon::provision {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

// Cuts a trailing comment: ';' or '#' with white space before it.
std::string WithoutComment(const std::string& text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    if ((text[i] == ';' || text[i] == '#') && (text[i - 1] == ' ' || text[i - 1] == '\t')) return text.substr(0, i);
  }
  return text;
}

}  // namespace

bool ParsePlanText(const std::string& raw, std::vector<PlanSection>& sections, PlanTextError& error) {
  std::string bytes = raw;
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  if (!IsValidUtf8(bytes)) bytes = GbkToUtf8(bytes);
  sections.clear();
  std::istringstream lines(bytes);
  std::string line;
  int number = 0;
  auto fail = [&](std::string reason) {
    error = {number, std::move(reason)};
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      const auto close = t.find(']');
      if (close == std::string::npos) return fail("a section name needs its closing ']'");
      const std::string rest = Trim(t.substr(close + 1));
      if (!rest.empty() && rest[0] != ';' && rest[0] != '#') return fail("text after the section name");
      const std::string name = Lower(Trim(t.substr(1, close - 1)));
      if (name.empty()) return fail("a section without a name");
      sections.push_back({name, number, {}});
      continue;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos) return fail("expected 'key = value', a [section] or a comment");
    if (sections.empty()) return fail("an entry before the first [section]");
    const std::string key = Lower(Trim(t.substr(0, eq)));
    if (key.empty()) return fail("an entry without a key");
    auto& entries = sections.back().entries;
    if (std::any_of(entries.begin(), entries.end(), [&](const PlanEntry& e) { return e.key == key; }))
      return fail("'" + key + "' is given twice in this step");
    entries.push_back({key, Trim(WithoutComment(t.substr(eq + 1))), number});
  }
  return true;
}

}  // namespace quillon::provision
