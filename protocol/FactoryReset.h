#pragma once
// The "Set Default" button: the printer returns its Bluetooth module to factory settings;
// on the serial link the program follows the printer back to 115200 baud.
#include <cstdint>

#include "protocol/ParamSource.h"

namespace quillon {

inline constexpr std::uint32_t kFactoryBaudRate = 115200;

// True when the printer took the reset: on the serial link its reply held "OK" and the link
// was reopened at 115200; on the other links it replied at all. Failures are reported to the
// user through the seam; port exceptions are caught and reported here.
bool FactoryReset(ParamSource& source);

}  // namespace quillon
