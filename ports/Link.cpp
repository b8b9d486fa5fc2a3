#include "ports/Link.h"
#include "ports/PortTexts.h"

#include <chrono>

#include "base/Clock.h"

namespace quillon {

bool LockLink(std::recursive_timed_mutex& mutex, const LinkOwnership& ownership, int waitMs) {
  if (!ownership.UsableHere()) return false;
  const std::chrono::milliseconds wait(clock::ScaledMs(waitMs));
#if defined(__SANITIZE_THREAD__)
  // A steady-clock wait ends up in pthread_mutex_clocklock, which gcc 12's ThreadSanitizer
  // does not intercept: it would never see the lock taken and flag every unlock. The
  // real-time wait goes through pthread_mutex_timedlock, which it does see.
  const bool taken = mutex.try_lock_until(std::chrono::system_clock::now() + wait);
#else
  const bool taken = mutex.try_lock_for(wait);
#endif
  if (!taken) return false;
  // The link may have been claimed while this thread waited.
  if (ownership.UsableHere()) return true;
  mutex.unlock();
  return false;
}

LinkClaim ClaimLink(Link& link, const char** refusal) {
  auto refuse = [refusal](const char* text) {
    if (refusal) *refusal = text;
    return LinkClaim();
  };
  LinkOwnership& ownership = link.Ownership();
  if (ownership.Claimed()) return refuse(texts::kLinkInUse);
  PortLock lock(link);
  if (!lock.Owned()) return refuse(ownership.Claimed() ? texts::kLinkInUse : texts::kLinkBusy);
  LinkClaim claim = ownership.Claim();
  if (!claim) return refuse(texts::kLinkInUse);
  return claim;
}

}  // namespace quillon
