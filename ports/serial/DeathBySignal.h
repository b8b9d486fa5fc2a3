#pragma once
// The end of a program that caught a fatal signal to tidy up first (Linux).
namespace quillon {

// Gives the serial ports back (ReleaseExclusiveUse) and dies of the signal as if it had no
// handler, whatever the calling thread's signal mask, so the parent sees which signal it was.
// Async-signal-safe.
[[noreturn]] void ReleaseExclusiveUseAndDie(int signal);

}  // namespace quillon
