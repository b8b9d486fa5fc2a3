#pragma once
// A job's hold on the link it works on. While a claim is held, only the thread it is bound
// to may open, close, lock or switch the link; every other user is refused at once, so a
// transfer never has command lines written between its blocks or its port closed under it.
// The window has one link (the port registry's), so there is at most one claim at a time.
#include <cstdint>
#include <functional>

namespace quillon {

inline constexpr const char* kLinkInUseMessage =
    "A download is running on this link. Wait until it has ended, or cancel it.";

class LinkClaim {
 public:
  LinkClaim() = default;  // holds nothing
  ~LinkClaim() { Release(); }
  LinkClaim(LinkClaim&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  LinkClaim& operator=(LinkClaim&& other) noexcept;
  LinkClaim(const LinkClaim&) = delete;
  LinkClaim& operator=(const LinkClaim&) = delete;

  // Claims the link. Holds nothing when it is claimed already, or when a transaction on
  // another thread keeps the port lock past the usual 200 ms wait; `refusal` then gets the
  // text to show. Nobody may use the link until the claim is bound to a thread.
  static LinkClaim Take(const char** refusal = nullptr);

  // The calling thread (the job's worker) becomes the one that may use the link.
  void BindToThisThread();
  // Gives the link back. Only this claim is released, never a newer one; later calls do nothing.
  void Release();

  bool Held() const { return id_ != 0; }
  explicit operator bool() const { return Held(); }

 private:
  explicit LinkClaim(std::uint64_t id) : id_(id) {}
  std::uint64_t id_ = 0;
};

// True when nothing claims the link, or when the calling thread holds the claim.
bool LinkUsableHere();
// The same, and shows kLinkInUseMessage when the answer is no.
bool CheckLinkUsable();
// True while any claim is held (for windows that grey out what would use the link).
bool LinkClaimed();

// Called after every claim and release, on the thread that made it (a worker's release
// included). One observer, the main window; null removes it. Once the call with null has
// returned, the old observer is no longer running anywhere.
void SetLinkClaimObserver(std::function<void()> observer);

}  // namespace quillon
