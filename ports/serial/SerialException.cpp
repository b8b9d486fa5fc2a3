/*
 * Turns a failed system call's code into an exception, and its text into a C string for callers
 * with a fixed buffer.
 */
#include "ports/serial/SerialException.h"

#include <algorithm>
#include <cstring>

#include "base/SystemError.h"

namespace quillon {

CSerialException::CSerialException(std::uint32_t error) : PortError(error), m_dwError(error) {}

bool CSerialException::GetErrorMessage(char* buffer, std::size_t bufferSize, unsigned* helpContext) const {
  if (helpContext) *helpContext = 0;
  if (!buffer || bufferSize == 0) return false;
  const std::string text = Text();
  if (text.empty()) {
    buffer[0] = '\0';
    return false;
  }
  // One byte is kept for the NUL: a 10-byte text in an 8-byte buffer gives 7 bytes and still true.
  const std::size_t n = std::min(text.size(), bufferSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return true;
}

void ThrowSerialException(std::uint32_t error) {
  if (error == 0) error = LastSystemError();
  throw CSerialException(error);
}

}  // namespace quillon
