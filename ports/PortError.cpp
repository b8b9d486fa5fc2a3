/*
 * Turns a system error code into an exception whose message is the system's text.
 */
#include "ports/PortError.h"

#include "base/SystemError.h"

namespace quillon {

PortError::PortError(std::uint32_t code) : PortError(code, SystemErrorText(code)) {}

PortError::PortError(std::uint32_t code, const std::string& text) : std::runtime_error(text), code_(code) {}

}  // namespace quillon
