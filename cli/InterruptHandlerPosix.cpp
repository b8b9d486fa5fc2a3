/*
 * Registers the handler as a signal scope that does not end the program at once, and keeps its id
 * for the destructor.
 */
#include "cli/ExitSignals.h"
#include "cli/InterruptHandler.h"

namespace quillon::cli {

struct ScopedInterruptHandler::Previous {
  int scope = 0;
};

ScopedInterruptHandler::ScopedInterruptHandler(void (*handler)(int)) : previous_(std::make_unique<Previous>()) {
  previous_->scope = signal_scopes::Add(handler, false);
}

ScopedInterruptHandler::~ScopedInterruptHandler() { signal_scopes::Remove(previous_->scope); }

}  // namespace quillon::cli
