/*
 * Shares one device-event listener through Instance and passes its wait handle to a handler,
 * whether the handler is set before or after the start.
 */
#include "ports/hid/HidHotplugMonitor.h"

namespace quillon {

HidHotplugMonitor& HidHotplugMonitor::Instance() {
  static HidHotplugMonitor monitor;
  return monitor;
}

bool HidHotplugMonitor::Start() {
  std::function<void(int)> notify;
  int handle = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first attempt is final: later calls only report whether it left a source, without trying
    // to open one again.
    if (tried_) return source_ != nullptr;
    tried_ = true;
    if (!OpenSource()) return false;
    handle = WaitHandle(*source_);
    notify = onStarted_;
  }
  // Outside the lock: the handler may ask the monitor again.
  if (notify) notify(handle);
  return true;
}

bool HidHotplugMonitor::Started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return source_ != nullptr;
}

int HidHotplugMonitor::Fd() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return source_ ? WaitHandle(*source_) : -1;
}

void HidHotplugMonitor::SetStartedHandler(std::function<void(int fd)> handler) {
  int handle = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    onStarted_ = handler;
    if (source_) handle = WaitHandle(*source_);
  }
  // Called after the lock is released, as in Start, because a handler that calls Fd() would
  // otherwise deadlock on mutex_.
  if (handle != -1 && handler) handler(handle);
}

}  // namespace quillon
