/*
 * Ends the process by the signal it caught, once the ports are free.
 */
#include "ports/serial/DeathBySignal.h"

#include <signal.h>
#include <unistd.h>

#include "ports/serial/SerialPort.h"

namespace quillon {

void ReleaseExclusiveUseAndDie(int signal) {
  ReleaseExclusiveUse();
  ::signal(signal, SIG_DFL);
  // A blocked signal would stay pending after raise.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace quillon
