#include "ports/LinkClaim.h"

#include <mutex>
#include <thread>

#include "app/UserInterface.h"
#include "ports/PortRegistry.h"

namespace quillon {
namespace {

constexpr const char* kPortBusyMessage = "Serial port is busy!";

std::mutex g_claimMutex;
std::uint64_t g_claimId = 0;  // 0: nothing claims the link
std::uint64_t g_lastClaimId = 0;
std::thread::id g_claimThread;  // no thread (the default id) until the claim is bound

// Separate from the claim's own lock: the observer may ask about the claim.
std::mutex g_observerMutex;
std::function<void()> g_observer;

void NotifyObserver() {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  if (g_observer) g_observer();
}

}  // namespace

LinkClaim& LinkClaim::operator=(LinkClaim&& other) noexcept {
  if (this != &other) {
    Release();
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

LinkClaim LinkClaim::Take(const char** refusal) {
  auto refuse = [refusal](const char* text) {
    if (refusal) *refusal = text;
    return LinkClaim();
  };
  if (LinkClaimed()) return refuse(kLinkInUseMessage);
  // A transaction running on another thread finishes its exchange first; taking the lock
  // here means none is halfway through one when the claim begins.
  PortLock lock;
  if (!lock.Owned()) return refuse(LinkClaimed() ? kLinkInUseMessage : kPortBusyMessage);
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> guard(g_claimMutex);
    if (g_claimId != 0) return refuse(kLinkInUseMessage);
    id = g_claimId = ++g_lastClaimId;
    g_claimThread = std::thread::id();
  }
  lock.Release();
  NotifyObserver();
  return LinkClaim(id);
}

void LinkClaim::BindToThisThread() {
  std::lock_guard<std::mutex> guard(g_claimMutex);
  if (id_ != 0 && g_claimId == id_) g_claimThread = std::this_thread::get_id();
}

void LinkClaim::Release() {
  if (id_ == 0) return;
  bool released = false;
  {
    std::lock_guard<std::mutex> guard(g_claimMutex);
    if (g_claimId == id_) {
      g_claimId = 0;
      g_claimThread = std::thread::id();
      released = true;
    }
  }
  id_ = 0;
  if (released) NotifyObserver();
}

bool LinkUsableHere() {
  std::lock_guard<std::mutex> guard(g_claimMutex);
  return g_claimId == 0 || g_claimThread == std::this_thread::get_id();
}

bool CheckLinkUsable() {
  if (LinkUsableHere()) return true;
  Ui().ShowMessage(kLinkInUseMessage);
  return false;
}

bool LinkClaimed() {
  std::lock_guard<std::mutex> guard(g_claimMutex);
  return g_claimId != 0;
}

void SetLinkClaimObserver(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  g_observer = std::move(observer);
}

}  // namespace quillon
