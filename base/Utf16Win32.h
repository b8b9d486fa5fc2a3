#pragma once
// Windows speaks UTF-16; the program keeps its text in UTF-8. These are the only crossings.
#include <string>
#include <string_view>

namespace quillon {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring Utf16FromUtf8(std::string_view text);
// A lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::wstring_view text);

}  // namespace quillon
