#pragma once
// The system's own error codes and texts: errno and strerror on POSIX, GetLastError and
// FormatMessage on Windows.
#include <cstdint>
#include <string>

namespace quillon {

// The calling thread's last error code.
std::uint32_t LastSystemError();
// The system's text for a code, without a trailing line break; empty when it has none.
std::string SystemErrorText(std::uint32_t error);

}  // namespace quillon
