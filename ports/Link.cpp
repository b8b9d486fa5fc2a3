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

LinkClaim ClaimLink(Link& link, ClaimRefusal* refusal) {
  auto refuse = [refusal](ClaimRefusal why) {
    if (refusal) *refusal = why;
    return LinkClaim();
  };
  if (refusal) *refusal = ClaimRefusal::None;
  LinkOwnership& ownership = link.Ownership();
  if (ownership.Claimed()) return refuse(ClaimRefusal::InUse);
  PortLock lock(link);
  if (!lock.Owned()) return refuse(ownership.Claimed() ? ClaimRefusal::InUse : ClaimRefusal::Busy);
  LinkClaim claim = ownership.Claim();
  if (!claim) return refuse(ClaimRefusal::InUse);
  return claim;
}

const char* ClaimRefusalText(ClaimRefusal refusal) {
  return refusal == ClaimRefusal::Busy ? texts::kLinkBusy : texts::kLinkInUse;
}

}  // namespace quillon
