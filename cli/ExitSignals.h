#pragma once
// A signal that ends quillon-cli must not cut its work off where the printer or the system is
// left worse off: a transfer without its CANs (the printer then waits for blocks that never
// come), a radio left discoverable, a pty slave that keeps its exclusive flag. On Linux the
// ending signals are taken by a thread of their own, not by a handler: the running work is
// asked to stop, the program winds down as usual and dies of the signal at its very end.
namespace quillon::cli {

// Gives the ports back and dies of the signal as if there were no handler. Async-signal-safe.
void ReleasePortsAndDie(int signal);

// Takes SIGINT, SIGTERM, SIGHUP and SIGQUIT away from every thread to be served as above, and
// ignores SIGPIPE: a reader that went away (`| grep -q ok`) must not cut a transaction in
// half. Call before any other thread starts.
void InstallExitSignalHandlers();

// Linux: while one lives, an ending signal calls `onSignal` (may be null) on the signal thread
// and the program dies of it at once: for a wait that would not end by itself, like a prompt.
class ScopedEndAtOnce {
 public:
  explicit ScopedEndAtOnce(void (*onSignal)(int));
  ~ScopedEndAtOnce();
  ScopedEndAtOnce(const ScopedEndAtOnce&) = delete;
  ScopedEndAtOnce& operator=(const ScopedEndAtOnce&) = delete;

 private:
  int id_;
};

namespace signal_scopes {
// What ScopedInterruptHandler and ScopedEndAtOnce register; the id removes it again.
int Add(void (*onSignal)(int), bool endAtOnce);
void Remove(int id);
}  // namespace signal_scopes

}  // namespace quillon::cli
