/*
 * Turns option text into parameter values, ignoring case. Each parser returns false for text it
 * does not know and leaves the output argument as it was, so a caller must test the result before
 * using the value.
 */
#include "protocol/ParamText.h"

#include <algorithm>
#include <cctype>

#include "protocol/Commands.h"

namespace quillon {
namespace {

std::string Lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

bool ParseOnOff(const std::string& text, bool& on) {
  const std::string t = Lower(text);
  if (t != "on" && t != "off") return false;
  on = t == "on";
  return true;
}

bool ParseLanguage(const std::string& text, int& index) {
  if (text.empty() || Lower(text) == "none") {
    index = -1;
    return true;
  }
  for (std::size_t i = 0; i < cmd::kPrintLanguages.size(); ++i) {
    // Accepts a name or a number: "latin" and "2" both give 2, but "02" fails because digits are
    // compared as text.
    if (Lower(std::string(cmd::kPrintLanguages[i])) == Lower(text) || std::to_string(i) == text) {
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

std::string LanguageChoices() {
  std::string text = "none";
  for (std::size_t i = 0; i < cmd::kPrintLanguages.size(); ++i)
    text += ", " + std::string(cmd::kPrintLanguages[i]) + " (" + std::to_string(i) + ")";
  return text;
}

bool ParseFont(const std::string& text, bool& font12x24) {
  const std::string t = Lower(text);
  if (t != "12x24" && t != "8x16") return false;
  font12x24 = t == "12x24";
  return true;
}

}  // namespace quillon
