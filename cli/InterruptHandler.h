#pragma once
// Ctrl-C routed to a handler of ours for a scope; the handling before comes back after it.
// On Linux the handler runs on the signal thread (see ExitSignals.h), and SIGTERM, SIGHUP and
// SIGQUIT call it too: the work stops as for Ctrl-C, then the program dies of the signal.
#include <memory>

namespace quillon::cli {

class ScopedInterruptHandler {
 public:
  explicit ScopedInterruptHandler(void (*handler)(int));
  ~ScopedInterruptHandler();
  ScopedInterruptHandler(const ScopedInterruptHandler&) = delete;
  ScopedInterruptHandler& operator=(const ScopedInterruptHandler&) = delete;

 private:
  struct Previous;  // the system's record of the handling before
  std::unique_ptr<Previous> previous_;
};

}  // namespace quillon::cli
