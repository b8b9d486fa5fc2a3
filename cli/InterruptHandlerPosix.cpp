#include <signal.h>

#include "cli/InterruptHandler.h"

namespace quillon::cli {

struct ScopedInterruptHandler::Previous {
  struct sigaction action {};
};

ScopedInterruptHandler::ScopedInterruptHandler(void (*handler)(int)) : previous_(std::make_unique<Previous>()) {
  struct sigaction onInterrupt {};
  onInterrupt.sa_handler = handler;
  sigemptyset(&onInterrupt.sa_mask);
  ::sigaction(SIGINT, &onInterrupt, &previous_->action);
}

ScopedInterruptHandler::~ScopedInterruptHandler() { ::sigaction(SIGINT, &previous_->action, nullptr); }

}  // namespace quillon::cli
