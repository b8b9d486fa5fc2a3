// The C library turns Ctrl-C in the console into SIGINT, its handler run on a thread of its own.
#include <csignal>

#include "cli/InterruptHandler.h"

namespace quillon::cli {

struct ScopedInterruptHandler::Previous {
  void (*handler)(int) = SIG_DFL;
};

ScopedInterruptHandler::ScopedInterruptHandler(void (*handler)(int)) : previous_(std::make_unique<Previous>()) {
  previous_->handler = std::signal(SIGINT, handler);
}

ScopedInterruptHandler::~ScopedInterruptHandler() { std::signal(SIGINT, previous_->handler); }

}  // namespace quillon::cli
