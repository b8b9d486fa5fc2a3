#pragma once
// Whether a printer is on a port now. The question is the clock line: the printer answers it,
// and it only sets the clock to now, as every parameter transaction does; no setting changes.
#include <string>

#include "ports/LinkAddress.h"

namespace quillon::provision {

// Opens the port with the settings (the serial rate among them), asks, closes it again; false
// when it cannot be opened or nothing answers.
bool PrinterAnswers(const std::string& port, const LinkSettings& settings);

}  // namespace quillon::provision
