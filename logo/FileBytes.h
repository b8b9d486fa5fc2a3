#pragma once
// A picture file's bytes, mapped where the system can (the page cache then serves them
// without a copy), read otherwise (pipes and the like).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/PrinterFile.h"

namespace quillon {

class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  // Empty on success, otherwise why the file cannot be read.
  std::string Open(const std::string& path);
  std::span<const std::uint8_t> Bytes() const {
    return map_ ? std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(map_), size_) : copy_;
  }

 private:
  // The refusals every system words the same.
  static std::string TooLarge(const std::string& path);
  static std::string CannotOpen(const std::string& path, const std::string& reason);
  static std::string CannotRead(const std::string& path, const std::string& reason);

  const void* map_ = nullptr;
  std::size_t size_ = 0;
  std::vector<std::uint8_t> copy_;
};

}  // namespace quillon
