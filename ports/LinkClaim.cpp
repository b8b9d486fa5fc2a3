/*
 * Tracks who holds a link by number: each claim takes a fresh id from a counter, and Bind() and
 * Release() act only while the id they bring is still the current one. A LinkClaim carries its id
 * and hands it back, so a stale claim changes nothing.
 */
#include "ports/LinkClaim.h"
#include "ports/PortTexts.h"

#include "base/UserInterface.h"

namespace quillon {

LinkClaim& LinkClaim::operator=(LinkClaim&& other) noexcept {
  if (this != &other) {
    Release();
    link_ = other.link_;
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void LinkClaim::BindToThisThread() {
  if (id_ != 0) link_->Bind(id_);
}

void LinkClaim::Release() {
  if (id_ == 0) return;
  const std::uint64_t id = id_;
  // Zeroed before the call, so an observer run from inside it already finds this claim not held.
  id_ = 0;
  link_->Release(id);
}

LinkClaim LinkOwnership::Claim() {
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (claimId_ != 0) return {};
    id = claimId_ = ++lastClaimId_;
    // The default id equals no running thread's, so even the claiming thread is refused until
    // Bind().
    claimThread_ = std::thread::id();
  }
  NotifyObserver();
  return LinkClaim(this, id);
}

void LinkOwnership::Bind(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (claimId_ == id) claimThread_ = std::this_thread::get_id();
}

void LinkOwnership::Release(std::uint64_t id) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (claimId_ != id) return;
    claimId_ = 0;
    claimThread_ = std::thread::id();
  }
  // Runs with mutex_ free, because an observer calling Claimed() locks it again.
  NotifyObserver();
}

bool LinkOwnership::UsableHere() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return claimId_ == 0 || claimThread_ == std::this_thread::get_id();
}

bool LinkOwnership::CheckUsable() const { return CheckUsable(Ui()); }

bool LinkOwnership::CheckUsable(IUserInterface& ui) const {
  if (UsableHere()) return true;
  ui.ShowMessage(texts::kLinkInUse);
  return false;
}

bool LinkOwnership::Claimed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return claimId_ != 0;
}

void LinkOwnership::SetObserver(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(observerMutex_);
  observer_ = std::move(observer);
}

void LinkOwnership::NotifyObserver() {
  // Held through the call, so SetObserver() waits for a running observer; the observer must not
  // itself claim, release or call SetObserver().
  std::lock_guard<std::mutex> lock(observerMutex_);
  if (observer_) observer_();
}

}  // namespace quillon
