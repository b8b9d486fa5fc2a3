#include <windows.h>

#include "base/IniFile.h"
#include "base/Utf16Win32.h"

namespace quillon {
namespace {

constexpr UINT kGbkCodePage = 936;

}  // namespace

std::string GbkToUtf8(const std::string& bytes) {
  if (bytes.empty()) return {};
  // Without MB_ERR_INVALID_CHARS the system puts U+FFFD where a byte cannot be decoded.
  const int inLength = static_cast<int>(bytes.size());
  const int wide = ::MultiByteToWideChar(kGbkCodePage, 0, bytes.data(), inLength, nullptr, 0);
  if (wide <= 0) return bytes;
  std::wstring utf16(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(kGbkCodePage, 0, bytes.data(), inLength, utf16.data(), wide);
  return Utf8FromUtf16(utf16);
}

}  // namespace quillon
