#pragma once
// Runs a program of the build (quillon-cli by default) to its end and keeps what it printed.
#include <string>
#include <vector>

namespace quillon::test {

struct CliResult {
  int exitCode = -1;      // the program's exit status; -1 when it was killed or never ran
  std::string out;        // everything on stdout
  std::string err;        // everything on stderr
  bool timedOut = false;  // killed after timeoutMs
  int signal = 0;         // the signal it died of, when one ended it (not the time-out's)
};

// stdin is /dev/null, or a pipe that holds `input` when one is given. A program still running
// after timeoutMs is killed.
CliResult RunProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 30000,
                     const std::string* input = nullptr);
// Runs QUILLON_CLI_PATH.
CliResult RunCli(const std::vector<std::string>& args, int timeoutMs = 30000);
// Runs QUILLON_CLI_PATH with `input` on its stdin (a pipe).
CliResult RunCliWithInput(const std::vector<std::string>& args, const std::string& input, int timeoutMs = 30000);

// Runs QUILLON_CLI_PATH with stdin, stdout and stderr on a terminal (a pty): once `prompt`
// has appeared, `typed` is typed. `out` is everything the terminal showed, echo included.
CliResult RunCliOnTerminal(const std::vector<std::string>& args, const std::string& prompt, const std::string& typed,
                           int timeoutMs = 30000);

}  // namespace quillon::test
