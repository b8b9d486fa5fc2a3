// Windows ends an exclusive open with the process that held it: nothing needs giving back,
// so the system's own handling of Ctrl-C and Ctrl-Break stays.
#include <csignal>

#include "cli/ExitSignals.h"

namespace quillon::cli {

void ReleasePortsAndDie(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void InstallExitSignalHandlers() {}

}  // namespace quillon::cli
