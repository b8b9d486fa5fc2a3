#pragma once
// Printer names by number, from a CSV file that a plan's [set] names = FILE gives: one line
// "NUMBER,NAME" per printer; a first line whose first field is not a number is a header; empty
// lines are skipped. A name with a comma or a quote is written as spreadsheets write it, in
// double quotes with "" for a quote of its own. Each number and each name is given once.
#include <map>
#include <string>
#include <vector>

namespace quillon::provision {

using NameList = std::map<int, std::string>;

struct NameListError {
  int line;
  std::string reason;
};

// The names, and every error found, in line order.
NameList ParseNameList(const std::string& text, std::vector<NameListError>& errors);

}  // namespace quillon::provision
