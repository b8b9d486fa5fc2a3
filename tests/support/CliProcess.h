#pragma once
// quillon-cli running in the background while a test acts around it: starts printers, waits
// for what it prints, presses Ctrl-C.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/CliRun.h"

namespace quillon::test {

class CliProcess {
 public:
  // Starts QUILLON_CLI_PATH with stdin on /dev/null and its output kept in temp files.
  explicit CliProcess(const std::vector<std::string>& args);
  ~CliProcess();  // kills a program still running
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // stdout and stderr so far, one after the other.
  std::string Output() const;
  // Polls until `needle` has appeared `times` times in the output; false on time-out.
  bool WaitForOutput(const std::string& needle, int times = 1, int timeoutMs = 30000) const;
  // Ctrl-C, as a terminal sends it.
  void Interrupt() const;
  // Any other signal (SIGTERM, SIGHUP).
  void Signal(int signal) const;
  // Waits for the end (SIGKILL after timeoutMs) and gives what it printed.
  CliResult Wait(int timeoutMs = 30000);

 private:
  pid_t pid_ = -1;
  std::string dir_;
};

// How often `needle` occurs in `text`.
int Count(const std::string& text, const std::string& needle);

}  // namespace quillon::test
