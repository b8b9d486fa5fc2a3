/*
 * Finds the program's folders from /proc and the environment; a folder that cannot be determined
 * comes back as an empty path.
 */
#include <cstdlib>

#include "base/PlatformPaths.h"

namespace quillon {

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path UserConfigDir() {
  // A variable that is set but empty counts as unset, so the search goes on to HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
  return {};
}

std::filesystem::path UserDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local/share";
  return {};
}

}  // namespace quillon
