#include "base/FileNames.h"

namespace quillon {

// Linux takes a name as bytes, UTF-8 or not.
std::filesystem::path PathFromUtf8(const std::string& name) { return std::filesystem::path(name); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.native(); }

std::FILE* OpenFile(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

}  // namespace quillon
