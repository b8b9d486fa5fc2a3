#include <cerrno>
#include <cstring>

#include "base/SystemError.h"

namespace quillon {

std::uint32_t LastSystemError() { return static_cast<std::uint32_t>(errno); }

std::string SystemErrorText(std::uint32_t error) {
  char buffer[256] = {};
  // The GNU variant returns a pointer that may or may not be the buffer.
  const char* text = strerror_r(static_cast<int>(error), buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

}  // namespace quillon
