#include "ports/serial/SerialException.h"

#include <cerrno>
#include <cstring>

namespace quillon {
namespace {

std::string SystemText(std::uint32_t error) {
  char buffer[256] = {};
  // The GNU variant returns a pointer that may or may not be the buffer.
  const char* text = strerror_r(static_cast<int>(error), buffer, sizeof buffer);
  return text ? std::string(text) : std::string();
}

}  // namespace

CSerialException::CSerialException(std::uint32_t error) : std::runtime_error(SystemText(error)), m_dwError(error) {}

bool CSerialException::GetErrorMessage(char* buffer, std::size_t bufferSize, unsigned* helpContext) const {
  if (helpContext) *helpContext = 0;
  if (!buffer || bufferSize == 0) return false;
  const std::string text = SystemText(m_dwError);
  if (text.empty()) {
    buffer[0] = '\0';
    return false;
  }
  const std::size_t n = std::min(text.size(), bufferSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return true;
}

std::string CSerialException::ErrorMessage() const { return SystemText(m_dwError); }

void ThrowSerialException(std::uint32_t error) {
  if (error == 0) error = static_cast<std::uint32_t>(errno);
  throw CSerialException(error);
}

}  // namespace quillon
