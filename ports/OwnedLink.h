#pragma once
// What a link of its own holds besides its port: its command lock, its owner while a job
// runs, and where its messages and trace go. The serial, USB and Bluetooth links build on it.
#include <mutex>

#include "ports/Link.h"

namespace quillon {

class OwnedLink : public Link {
 public:
  OwnedLink(IUserInterface& ui, LogBox* log) : ui_(ui), log_(log) {}

  bool TryLock(int waitMs) override { return LockLink(mutex_, ownership_, waitMs); }
  void Unlock() override { mutex_.unlock(); }
  LinkOwnership& Ownership() override { return ownership_; }
  IUserInterface& Ui() override { return ui_; }
  LogBox* Log() override { return log_; }

 protected:
  // Whether this thread may use the link now; says why not through the link's seam.
  bool Usable() { return ownership_.CheckUsable(ui_); }
  std::recursive_timed_mutex& Mutex() { return mutex_; }

 private:
  IUserInterface& ui_;
  LogBox* log_;
  std::recursive_timed_mutex mutex_;
  LinkOwnership ownership_;
};

// A link without a line rate (USB, Bluetooth): its rate is whatever was asked, and means nothing.
class RatelessLink : public OwnedLink {
 public:
  using OwnedLink::OwnedLink;
  std::uint32_t Baud() const override { return baud_.load(); }
  void SetBaud(std::uint32_t baud) override { baud_.store(baud); }

 private:
  std::atomic<std::uint32_t> baud_{115200};
};

}  // namespace quillon
