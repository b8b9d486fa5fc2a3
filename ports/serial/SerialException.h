#pragma once
#include <cstdint>
#include <string>

#include "ports/PortError.h"

namespace quillon {

// A failed system call of the serial port, carrying the system's error code (errno).
class CSerialException : public PortError {
 public:
  explicit CSerialException(std::uint32_t error);
  // The system's text for the code, cut to fit bufferSize bytes (NUL included);
  // false, with an empty buffer, when the system has no text for it.
  bool GetErrorMessage(char* buffer, std::size_t bufferSize, unsigned* helpContext = nullptr) const;
  std::string ErrorMessage() const { return Text(); }

  std::uint32_t m_dwError;
};

// Raises CSerialException with the code, or with errno when the code is 0.
[[noreturn]] void ThrowSerialException(std::uint32_t error = 0);

}  // namespace quillon
