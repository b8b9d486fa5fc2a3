#include "base/SystemError.h"

#include <windows.h>

namespace quillon {

std::uint32_t LastSystemError() { return ::GetLastError(); }

std::string SystemErrorText(std::uint32_t error) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
  if (n == 0 || !text) return {};
  std::string result(text, n);
  ::LocalFree(text);
  // The system ends its texts with a line break; ours are put into lines of their own.
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) result.pop_back();
  return result;
}

}  // namespace quillon
