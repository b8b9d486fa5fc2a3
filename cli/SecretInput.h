#pragma once
// A secret typed at the terminal: the prompt on stderr, the typing not echoed.
#include <string>

namespace quillon::cli {

// Reads one line from stdin, which must be a terminal, with echo off; echo comes back on
// whatever way the read ends, a signal included. False when nothing could be read.
bool ReadSecretLine(const char* prompt, std::string& line);

}  // namespace quillon::cli
