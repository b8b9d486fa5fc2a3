#pragma once
// The "Set Default" button: the printer returns its Bluetooth module to factory settings;
// on the serial link the program follows the printer back to 115200 baud.
#include <cstdint>

#include "ports/Link.h"
#include "protocol/Commands.h"
#include "protocol/ParamSource.h"

namespace quillon {

inline constexpr std::uint32_t kFactoryBaudRate = cmd::kBaudRates[cmd::kFactoryBaudIndex];

enum class ResetResult {
  Done,          // the printer took the reset (serial: its reply held "OK"; other links: it replied)
  NotDone,       // nothing came of it: not sent, no reply, refused, or a port exception
  ReopenFailed,  // serial: the printer took the reset, but the link could not be opened again at 115200
};

// Failures are reported to the user through the seam; port exceptions are caught and reported here.
ResetResult FactoryReset(Link& link, ParamSource& source);

}  // namespace quillon
