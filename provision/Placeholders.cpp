/*
 * Copies a text from left to right and replaces what stands in braces with the printer's number or
 * port. Expand appends one placeholder's value to the same output, so a failure leaves there what
 * was expanded before it.
 */
#include "provision/Placeholders.h"

#include <cctype>

namespace quillon::provision {
namespace {

constexpr int kWidestPadding = 9;

bool Expand(const std::string& name, int number, const std::string& port, std::string& out, std::string& error) {
  if (name == "n") {
    out += std::to_string(number);
    return true;
  }
  if (name == "port") {
    out += port;
    return true;
  }
  // {n:0W}: at least W digits, zeros in front, as printf's %0Wd: SHOP-999 is followed by SHOP-1000.
  if (name.size() >= 4 && name.compare(0, 3, "n:0") == 0) {
    // One digit may follow the zero: {n:03} turns 7 into 007 and leaves 1234 whole, while {n:010}
    // falls through to the error.
    const std::string digits = name.substr(3);
    bool allDigits = digits.size() == 1 && std::isdigit(static_cast<unsigned char>(digits[0]));
    const int width = allDigits ? digits[0] - '0' : 0;
    if (allDigits && width >= 1 && width <= kWidestPadding) {
      std::string text = std::to_string(number);
      if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
      out += text;
      return true;
    }
  }
  error = "unknown placeholder {" + name + "}: use {n}, {n:03} (1 to 9 digits) or {port}";
  return false;
}

}  // namespace

bool ExpandPlaceholders(const std::string& text, int number, const std::string& port, std::string& out,
                        std::string& error) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Tested before single braces, so that {{n}} comes out as {n} and is not expanded.
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      out += c;
      ++i;
      continue;
    }
    if (c == '}') {
      error = "a '}' without its '{' (write '}}' for a brace of its own)";
      return false;
    }
    if (c != '{') {
      out += c;
      continue;
    }
    const auto close = text.find('}', i + 1);
    if (close == std::string::npos) {
      error = "a '{' without its '}' (write '{{' for a brace of its own)";
      return false;
    }
    if (!Expand(text.substr(i + 1, close - i - 1), number, port, out, error)) return false;
    // Goes on from the closing brace, which the loop's own step then passes.
    i = close;
  }
  return true;
}

// Compares the expansions for two printers that differ in both number and port. A text that does
// not expand counts as not varying.
bool VariesPerPrinter(const std::string& text) {
  std::string first;
  std::string second;
  std::string error;
  return ExpandPlaceholders(text, 1, "a", first, error) && ExpandPlaceholders(text, 2, "b", second, error) &&
         first != second;
}

}  // namespace quillon::provision
