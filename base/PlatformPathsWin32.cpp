/*
 * Finds the program's folders through wide-character calls, with an empty path when the system
 * gives no answer.
 */
#include "base/PlatformPaths.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace quillon {

std::filesystem::path ExecutableDir() {
  // Wide characters: a folder named in Chinese must come back unchanged.
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    // A name that does not fit returns the full buffer size, so n == size means cut off: 260
    // characters grow to 520 and the call is repeated.
    if (n < name.size()) return std::filesystem::path(std::wstring(name.data(), n)).parent_path();
    name.resize(name.size() * 2);
  }
}

std::filesystem::path UserConfigDir() {
  if (const wchar_t* appData = ::_wgetenv(L"APPDATA"); appData && *appData) return appData;
  return {};
}

std::filesystem::path UserDataDir() {
  if (const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA"); local && *local) return local;
  return {};
}

}  // namespace quillon
