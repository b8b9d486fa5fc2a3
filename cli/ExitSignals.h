#pragma once
// A signal that ends quillon-cli must not leave a port it held closed to everyone else: a pty
// slave keeps its exclusive flag after the process is gone.
namespace quillon::cli {

// Gives the ports back and dies of the signal as if there were no handler. Async-signal-safe.
void ReleasePortsAndDie(int signal);

// Routes SIGINT, SIGTERM, SIGHUP and SIGQUIT to ReleasePortsAndDie.
void InstallExitSignalHandlers();

}  // namespace quillon::cli
