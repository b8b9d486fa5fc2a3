#pragma once
// Whether a printer is on a port now. The question is the clock line: the printer answers it,
// and it only sets the clock to now, as every parameter transaction does; no setting changes.
#include <cstdint>
#include <string>

namespace quillon::provision {

// Opens the port, asks, closes it again; false when it cannot be opened or nothing answers.
bool PrinterAnswers(const std::string& port, std::uint32_t baud);

}  // namespace quillon::provision
