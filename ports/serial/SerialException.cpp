#include "ports/serial/SerialException.h"

#include <cstring>

#include "base/SystemError.h"

namespace quillon {
namespace {

std::string SystemText(std::uint32_t error) { return SystemErrorText(error); }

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
  if (error == 0) error = LastSystemError();
  throw CSerialException(error);
}

}  // namespace quillon
