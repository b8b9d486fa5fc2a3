#pragma once
// quillon-vprinter --bluetooth: a printer's module on each controller named, until a stop
// signal or until every printer is switched off or has hung up.
#include <signal.h>

#include <string>

#include "sim/PrinterState.h"

namespace quillon::sim {

// The state file of the printer on controller, when several printers share the one named.
std::string StatePathFor(const std::string& statePath, const std::string& controller, bool several);

// Serves until then; returns the program's exit code. Name and PIN must be filled in.
int ServeBluetooth(const Options& options, const sigset_t& stopSignals);

}  // namespace quillon::sim
