#pragma once
// The text of a provisioning plan: an INI file whose sections are steps, kept in the file's
// order and with their line numbers, so that a refusal can point at the line.
#include <string>
#include <vector>

namespace quillon::provision {

struct PlanEntry {
  std::string key;  // lower case
  std::string value;
  int line = 0;
};

struct PlanSection {
  std::string name;  // lower case
  int line = 0;
  std::vector<PlanEntry> entries;
};

struct PlanTextError {
  int line = 0;
  std::string reason;
};

// Sections in file order (a section may appear more than once: each is a step of its own).
// A comment is a line of its own that starts with ';' or '#'; everything after '=' is the
// value. Text is UTF-8, or GBK otherwise. False, with one error per line in file order, for a
// line that is neither a section, an entry nor a comment, an entry before the first section,
// or a key given twice in one section; the other lines are still read.
bool ParsePlanText(const std::string& bytes, std::vector<PlanSection>& sections, std::vector<PlanTextError>& errors);

}  // namespace quillon::provision
