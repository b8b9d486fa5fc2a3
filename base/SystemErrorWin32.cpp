#include "base/SystemError.h"

#include <windows.h>

#include "base/Utf16Win32.h"

namespace quillon {

std::uint32_t LastSystemError() { return ::GetLastError(); }

std::string SystemErrorText(std::uint32_t error) {
  // The wide call: the narrow one answers in the ANSI code page (GBK on a Chinese Windows).
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || !text) return {};
  std::string result = Utf8FromUtf16(std::wstring_view(text, n));
  ::LocalFree(text);
  // The system ends its texts with a line break; ours are put into lines of their own.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) result.pop_back();
  return result;
}

}  // namespace quillon
