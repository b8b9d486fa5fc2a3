/*
 * Keeps the plain and the hex text apart, so switching modes loses neither; a refused hex edit
 * leaves the stored hex text as it was, ready to be put back.
 */
#include "printtest/HexInput.h"

#include <string_view>

namespace quillon::printtest {

bool HexInputAllowed(const std::string& boxText) {
  constexpr std::string_view kAllowed = " 1234567890ABCDEFabcdef";
  return boxText.empty() || kAllowed.find(boxText.back()) != std::string_view::npos;
}

bool AcceptInputChange(ConsoleInput& input, bool hexMode, const std::string& boxText) {
  if (!hexMode) {
    input.plainText = boxText;
    return true;
  }
  if (!HexInputAllowed(boxText)) return false;
  input.hexText = boxText;
  return true;
}

const std::string& TextForMode(const ConsoleInput& input, bool hexMode) {
  return hexMode ? input.hexText : input.plainText;
}

}  // namespace quillon::printtest
