#pragma once
// Hands work from a worker thread to a QObject on the UI thread without ever touching the
// object after it is gone: the object detaches the relay in its destructor, and the relay
// only posts while it holds the lock that detaching takes.
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace quillon {

class UiThreadRelay {
 public:
  explicit UiThreadRelay(QObject* target) : target_(target) {}

  // Runs f later on the target's thread, unless the target has been detached by then.
  void Post(std::function<void()> f) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (target_) QMetaObject::invokeMethod(target_, std::move(f), Qt::QueuedConnection);
  }

  // Call from the target's destructor; later posts are dropped. Qt discards events already
  // queued for a deleted receiver.
  void Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = nullptr;
  }

 private:
  std::mutex mutex_;
  QObject* target_;
};

}  // namespace quillon
