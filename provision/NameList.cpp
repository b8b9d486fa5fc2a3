/*
 * Goes through a CSV text once, row by row, and fills a map from number to name. Each row passes a
 * fixed chain of checks, and the first that fails adds an error with the line number and drops the
 * row, so a row gives one error at most. Two maps local to the parse keep the line of each
 * accepted number and name, so that a repeat can point back to it.
 */
#include "provision/NameList.h"

#include <algorithm>

#include "base/TextFormat.h"
#include "protocol/ParamTransaction.h"
#include "provision/ProvisionTexts.h"

namespace quillon::provision {
namespace {

// Nine digits fit a 32-bit int (999999999 is below 2147483647), so std::stoi cannot overflow on a
// number that passed IsNumber.
constexpr std::size_t kMostDigits = 9;

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsNumber(const std::string& text) {
  // The length and digit tests must come before std::stoi, which throws on text without digits or
  // out of range. Zero is refused, while leading zeros pass: "007" is 7.
  return !text.empty() && text.size() <= kMostDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) && std::stoi(text) > 0;
}

// The name as written, or as quoted; false for a quote left open or text after the closing one.
bool Unquoted(const std::string& field, std::string& name) {
  const std::string text = Trimmed(field);
  if (text.empty() || text[0] != '"') {
    name = text;
    return true;
  }
  name.clear();
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '"') {
      name += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      // A doubled quote gives one: "Bar ""A""" is read as Bar "A". The extra step skips its second
      // half, which would otherwise be taken as the closing quote.
      name += '"';
      ++i;
    } else {
      // Blanks around the field are trimmed already, so the closing quote has to be the last
      // character.
      return i + 1 == text.size();
    }
  }
  return false;
}

}  // namespace

NameList ParseNameList(const std::string& text, std::vector<NameListError>& errors) {
  NameList names;
  std::map<std::string, int> lineOfName;
  std::map<int, int> lineOfNumber;
  // Spreadsheets put a byte order mark in front of UTF-8.
  std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  bool first = true;
  for (int line = 1; at < text.size(); ++line) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(at, end - at);
    at = end + 1;
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (Trimmed(row).empty()) continue;
    const auto comma = row.find(',');
    const std::string numberText = Trimmed(row.substr(0, comma));
    // Blank rows do not clear the flag, so a header may follow them.
    const bool header = first && !IsNumber(numberText);
    first = false;
    if (header) continue;
    if (comma == std::string::npos) {
      errors.push_back({line, texts::kNamesNoComma});
      continue;
    }
    if (!IsNumber(numberText)) {
      errors.push_back({line, FormatText(texts::kNamesBadNumberFormat, numberText.c_str())});
      continue;
    }
    std::string name;
    // The row is split at its first comma, so any later comma belongs to the name.
    if (!Unquoted(row.substr(comma + 1), name)) {
      errors.push_back({line, texts::kNamesOpenQuote});
      continue;
    }
    if (name.empty()) {
      errors.push_back({line, FormatText(texts::kNamesNoNameFormat, numberText.c_str())});
      continue;
    }
    if (std::string problem = ParamTextProblem(name, ""); !problem.empty()) {
      errors.push_back({line, problem});
      continue;
    }
    const int number = std::stoi(numberText);
    if (const auto known = lineOfNumber.find(number); known != lineOfNumber.end()) {
      errors.push_back({line, FormatText(texts::kNamesNumberAgainFormat, number, known->second)});
      continue;
    }
    if (const auto known = lineOfName.find(name); known != lineOfName.end()) {
      errors.push_back({line, FormatText(texts::kNamesNameAgainFormat, name.c_str(), known->second)});
      continue;
    }
    // Recorded after the last check, so that a refused row does not take its number or name from a
    // later one.
    lineOfNumber[number] = line;
    lineOfName[name] = line;
    names[number] = name;
  }
  return names;
}

}  // namespace quillon::provision
