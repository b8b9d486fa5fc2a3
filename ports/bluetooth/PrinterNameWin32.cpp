#include "base/AppConfig.h"
#include "ports/bluetooth/BlueTooth.h"

#include <windows.h>

namespace quillon {
namespace {

std::wstring Utf16(const std::string& text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace

bool IsPrinterName(const std::string& name) {
  // Names are UTF-8 here; the system folds case beyond ASCII, as the multi-byte aware compare did.
  const std::wstring a = Utf16(name);
  const std::wstring b = Utf16(g_appConfig.szBtDevName);
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace quillon
