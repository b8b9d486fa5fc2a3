#include "base/FileNames.h"

namespace quillon {

std::string Utf8FileName(const std::string& name) { return Utf8FromPath(PathFromUtf8(name).filename()); }

// The streams take the path itself, which libstdc++ opens in its wide form on Windows.
std::ifstream OpenForReading(const std::string& name) { return std::ifstream(PathFromUtf8(name), std::ios::binary); }

std::ofstream OpenForWriting(const std::string& name) {
  return std::ofstream(PathFromUtf8(name), std::ios::binary | std::ios::trunc);
}

}  // namespace quillon
