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

}  // namespace

bool ParsePlanText(const std::string& raw, std::vector<PlanSection>& sections, std::vector<PlanTextError>& errors) {
  std::string bytes = raw;
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  if (!IsValidUtf8(bytes)) bytes = GbkToUtf8(bytes);
  sections.clear();
  std::istringstream lines(bytes);
  std::string line;
  int number = 0;
  // A bad line is told and passed over, so that one reading finds every one.
  auto fail = [&](std::string reason) { errors.push_back({number, std::move(reason)}); };
  while (std::getline(lines, line)) {
    ++number;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t[0] == '[') {
      const auto close = t.find(']');
      std::string name;
      if (close == std::string::npos) {
        fail("a section name needs its closing ']'");
      } else if (!Trim(t.substr(close + 1)).empty()) {
        fail("text after the section name (a comment needs a line of its own)");
      } else if (name = Lower(Trim(t.substr(1, close - 1))); name.empty()) {
        fail("a section without a name");
      }
      // Even a bad header opens a section, so that its entries are not blamed on the one before.
      sections.push_back({name, number, {}});
      continue;
    }
    const auto eq = t.find('=');
    if (eq == std::string::npos) {
      fail("expected 'key = value', a [section] or a comment");
      continue;
    }
    if (sections.empty()) {
      fail("an entry before the first [section]");
      continue;
    }
    const std::string key = Lower(Trim(t.substr(0, eq)));
    if (key.empty()) {
      fail("an entry without a key");
      continue;
    }
    auto& entries = sections.back().entries;
    if (std::any_of(entries.begin(), entries.end(), [&](const PlanEntry& e) { return e.key == key; })) {
      fail("'" + key + "' is given twice in this step");
      continue;
    }
    // Everything after '=' is the value, ';' and '#' included, as in the configuration file.
    entries.push_back({key, Trim(t.substr(eq + 1)), number});
  }
  return errors.empty();
}

}  // namespace quillon::provision
