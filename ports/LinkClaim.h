#pragma once
// Who may use a link. A job claims the link it works on; while the claim is held, only the
// thread it is bound to may open, close, lock or switch that link, and every other user is
// refused at once, so a transfer never has command lines written between its blocks or its
// port closed under it. Each link carries one LinkOwnership.
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace quillon {

class IUserInterface;

class LinkOwnership;

// A held claim on one link; gives it back when released or destroyed.
class LinkClaim {
 public:
  LinkClaim() = default;  // holds nothing
  ~LinkClaim() { Release(); }
  LinkClaim(LinkClaim&& other) noexcept : link_(other.link_), id_(other.id_) { other.id_ = 0; }
  LinkClaim& operator=(LinkClaim&& other) noexcept;
  LinkClaim(const LinkClaim&) = delete;
  LinkClaim& operator=(const LinkClaim&) = delete;

  // The calling thread (the job's worker) becomes the one that may use the link. Until then
  // nobody may.
  void BindToThisThread();
  // Gives the link back. Only this claim is released, never a newer one; later calls do nothing.
  void Release();

  bool Held() const { return id_ != 0; }
  explicit operator bool() const { return Held(); }

 private:
  friend class LinkOwnership;
  LinkClaim(LinkOwnership* link, std::uint64_t id) : link_(link), id_(id) {}
  LinkOwnership* link_ = nullptr;
  std::uint64_t id_ = 0;
};

class LinkOwnership {
 public:
  // Claims the link; holds nothing when it is claimed already.
  LinkClaim Claim();

  // True when nothing claims the link, or when the calling thread holds the claim.
  bool UsableHere() const;
  // The same, and shows texts::kLinkInUse when the answer is no (to the window, or to the
  // given seam).
  bool CheckUsable() const;
  bool CheckUsable(IUserInterface& ui) const;
  // True while a claim is held (for windows that grey out what would use the link).
  bool Claimed() const;

  // Called after every claim and release, on the thread that made it (a worker's release
  // included). One observer, the window that shows the link; null removes it. Once the
  // call with null has returned, the old observer is no longer running anywhere.
  void SetObserver(std::function<void()> observer);

 private:
  friend class LinkClaim;
  void Bind(std::uint64_t id);
  void Release(std::uint64_t id);
  void NotifyObserver();

  mutable std::mutex mutex_;
  std::uint64_t claimId_ = 0;  // 0: nothing claims the link
  std::uint64_t lastClaimId_ = 0;
  std::thread::id claimThread_;  // no thread (the default id) until the claim is bound
  // Separate from the claim's own lock: the observer may ask about the claim.
  std::mutex observerMutex_;
  std::function<void()> observer_;
};

}  // namespace quillon
