/*
 * Converts file names between UTF-8 and the UTF-16 of Windows paths; the mode is widened too,
 * since _wfopen takes both arguments wide.
 */
#include <windows.h>

#include "base/FileNames.h"
#include "base/Utf16Win32.h"

namespace quillon {

std::filesystem::path PathFromUtf8(const std::string& name) { return std::filesystem::path(Utf16FromUtf8(name)); }

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8FromUtf16(path.native()); }

std::FILE* OpenFile(const std::string& name, const char* mode) {
  return ::_wfopen(Utf16FromUtf8(name).c_str(), Utf16FromUtf8(mode).c_str());
}

}  // namespace quillon
