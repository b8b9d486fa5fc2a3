/*
 * Catches four ending signals, gives up exclusive use of the ports, then restores the default
 * action and raises the signal again, so the process still dies of it.
 */
#include "cli/ExitSignals.h"

#include <signal.h>

#include "ports/serial/SerialPort.h"

namespace quillon::cli {

void ReleasePortsAndDie(int signal) {
  ReleaseExclusiveUse();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void InstallExitSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = ReleasePortsAndDie;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace quillon::cli
