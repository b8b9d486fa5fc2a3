#include "provision/PlanText.h"

#include <algorithm>

#include "base/IniLines.h"

namespace quillon::provision {

bool ParsePlanText(const std::string& raw, std::vector<PlanSection>& sections, std::vector<PlanTextError>& errors) {
  sections.clear();
  // A bad line is told and passed over, so that one reading finds every one.
  ReadIniLines(NarrowTextAsUtf8(raw), [&](const IniLine& line) {
    auto fail = [&](std::string reason) { errors.push_back({line.number, std::move(reason)}); };
    switch (line.kind) {
      case IniLine::Kind::Section:
        if (!line.closed) fail("a section name needs its closing ']'");
        else if (!line.trailing.empty()) fail("text after the section name (a comment needs a line of its own)");
        else if (line.name.empty()) fail("a section without a name");
        // Even a bad header opens a section, so that its entries are not blamed on the one before.
        sections.push_back({line.trailing.empty() ? line.name : std::string(), line.number, {}});
        return;
      case IniLine::Kind::Other: return fail("expected 'key = value', a [section] or a comment");
      case IniLine::Kind::Entry: break;
    }
    if (sections.empty()) return fail("an entry before the first [section]");
    if (line.key.empty()) return fail("an entry without a key");
    auto& entries = sections.back().entries;
    if (std::any_of(entries.begin(), entries.end(), [&](const PlanEntry& e) { return e.key == line.key; }))
      return fail("'" + line.key + "' is given twice in this step");
    entries.push_back({line.key, line.value, line.number});
  });
  return errors.empty();
}

}  // namespace quillon::provision
