#pragma once
// One printer link as every operation is handed it: the port it talks through, how it opens
// and closes, the rate of a serial line, the lock that keeps command exchanges apart, who
// owns it while a job runs, where its messages and log lines go, and its cancel flag. The
// desktop has one, which its application owns; the command line and provisioning make links
// of their own, any number at once.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/LogLine.h"
#include "base/UserInterface.h"
#include "ports/LinkClaim.h"

namespace quillon {

class CVirtualPort;

enum PortKind : int { PORT_BT = 0, PORT_COMM = 1, PORT_USB = 2 };

class Link {
 public:
  virtual ~Link() = default;

  // A PortKind.
  virtual int Kind() const = 0;
  // What the user calls it: the serial device, or the printer's address.
  virtual std::string Name() const = 0;

  // Opens the link unless it is open; false (after saying why through Ui()) when it cannot.
  virtual bool Open() = 0;
  // Closes it: true once it is closed (a USB port has nothing to close and stays usable until
  // its device goes). False only when closing failed, or was refused because a job on another
  // thread owns the link; the link said why through Ui().
  virtual bool Close() = 0;
  // The port all traffic goes through; null until the link was first opened.
  virtual CVirtualPort* Port() const = 0;

  // The rate a serial link opens at; meaningless on the other links.
  virtual std::uint32_t Baud() const = 0;
  virtual void SetBaud(std::uint32_t baud) = 0;

  // The lock around one command exchange, with a wait through the scaled clock. Refused at
  // once while a job on another thread owns the link.
  virtual bool TryLock(int waitMs) = 0;
  virtual void Unlock() = 0;
  virtual LinkOwnership& Ownership() = 0;

  // Message boxes, the choice among printers, and the link-state messages of this link.
  virtual IUserInterface& Ui() = 0;
  // Its diagnostic log; null means the process's (g_pLogBox).
  virtual LogBox* Log() { return nullptr; }
  void Trace(const std::string& text) { AppendLogLine(text, Log()); }

  // Set by ReadPortByte when its read on this link did not deliver exactly one byte.
  virtual std::atomic<bool>& ReadTimeout() { return readTimeout_; }
  // Asks a transfer on this link to stop at its next block. A lock-free store, so a signal
  // handler may set it.
  std::atomic<bool>& Cancel() { return cancel_; }

 private:
  std::atomic<bool> readTimeout_{false};
  std::atomic<bool> cancel_{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the cancel flag");
};

// Takes a link's command lock with a wait through the scaled clock; refused at once, and
// after the wait, while the link is owned by a job on another thread.
bool LockLink(std::recursive_timed_mutex& mutex, const LinkOwnership& ownership, int waitMs);

// Why a link could not be claimed.
enum class ClaimRefusal {
  None,
  InUse,  // a job holds the link already
  Busy,   // a command exchange kept the lock past the wait
};

// Claims the link for a job. A transaction running on another thread finishes its exchange
// first (the command lock is taken for a moment, with the usual wait). Holds nothing when the
// link is claimed already or the lock stays busy; `refusal` then says which.
LinkClaim ClaimLink(Link& link, ClaimRefusal* refusal = nullptr);
// The text that tells the user of a refusal: texts::kLinkInUse or texts::kLinkBusy.
const char* ClaimRefusalText(ClaimRefusal refusal);

// Holds a link's command lock for a scope once it was obtained; releases it exactly once.
class PortLock {
 public:
  explicit PortLock(Link& link, int waitMs = 200) : link_(link), owned_(link.TryLock(waitMs)) {}
  ~PortLock() { Release(); }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  bool Owned() const { return owned_; }
  void Release() {
    if (owned_) link_.Unlock();
    owned_ = false;
  }

 private:
  Link& link_;
  bool owned_;
};

}  // namespace quillon
