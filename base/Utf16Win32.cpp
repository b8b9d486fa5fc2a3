/*
 * Converts text between UTF-8 and UTF-16 in two passes: a call without a buffer returns the
 * length, a second fills a string of that size.
 */
#include "base/Utf16Win32.h"

#include <windows.h>

namespace quillon {

std::wstring Utf16FromUtf8(std::string_view text) {
  // The system call treats a length of zero as an error.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // With an explicit length the input needs no terminator, and n counts none.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), n);
  return out;
}

std::string Utf8FromUtf16(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace quillon
