#pragma once
// The command line of quillon-vprinter.
#include <string>
#include <vector>

#include "sim/PrinterState.h"

namespace quillon::sim {

// One --fault value: silent, no-ok, nak:N:K, cancel:N, lose-ack:N, no-eot-ack, stop:N,
// checksum, c-only, hangup. Returns false for anything else.
bool ParseFault(const std::string& text, Faults& faults);

// Fills options from the arguments (without the program name). On failure, error says why.
bool ParseProgramArgs(const std::vector<std::string>& args, Options& options, std::string& error);

extern const char* const kProgramUsage;

}  // namespace quillon::sim
