#pragma once
// The console's input box keeps one text per mode; in hex mode an edit is judged by its last
// character only (what was typed or pasted last), so the page reverts just that edit.
#include <string>

#include "printtest/PrintTestTexts.h"

namespace quillon::printtest {

inline constexpr const char* kHexInputMessage = texts::kHexInputOnly;

struct ConsoleInput {
  std::string plainText;  // the box's text as last seen in text mode
  std::string hexText;    // the box's text as last accepted in hex mode
};

// Whether a hex-mode box text may stand: empty, or its last character is a space or a
// hexadecimal digit.
bool HexInputAllowed(const std::string& boxText);

// Takes in an edit of the input box. False when a hex-mode edit is refused: the page puts
// input.hexText back into the box and shows kHexInputMessage.
bool AcceptInputChange(ConsoleInput& input, bool hexMode, const std::string& boxText);

// The text the box shows after switching to the given mode.
const std::string& TextForMode(const ConsoleInput& input, bool hexMode);

}  // namespace quillon::printtest
