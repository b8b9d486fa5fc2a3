#pragma once
// What one command line asks of the printer, and what it answers.
#include <optional>
#include <string>

#include "sim/PrinterState.h"

namespace quillon::sim {

struct DownloadRequest {
  std::string kind;      // "font" | "logo"
  std::string name;      // font file name
  int slot = -1;         // logo number as received
  long long count = -1;  // logo byte count as announced
};

struct CommandOutcome {
  std::string reply;                // sent back before anything else happens; empty = no answer
  std::optional<int> newBaudIndex;  // switched to once the reply has gone out
  std::optional<DownloadRequest> download;
};

// Applies the line (without CR LF) to the state. With refuse set the printer answers the lines
// it would acknowledge with "ERROR" and keeps its settings.
CommandOutcome ApplyCommandLine(const std::string& line, PrinterState& state, bool refuse = false);

}  // namespace quillon::sim
