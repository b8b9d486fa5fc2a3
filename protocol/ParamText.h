#pragma once
// The parameter values as a technician writes them (command line, provisioning plan):
// on/off, the print language by name or index, the font by its size.
#include <string>

namespace quillon {

bool ParseOnOff(const std::string& text, bool& on);
// A list name in any letter case or its index; "none" or empty for no language (-1).
bool ParseLanguage(const std::string& text, int& index);
// "none" and every language with its index, for help and error texts.
std::string LanguageChoices();
// "12x24" or "8x16".
bool ParseFont(const std::string& text, bool& font12x24);

}  // namespace quillon
