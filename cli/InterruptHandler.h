#pragma once
// Ctrl-C routed to a handler of ours for a scope; the handling before comes back after it.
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
