#pragma once
// Arrival and removal of HID devices: from the udev monitor (Linux), from the device
// notifications of a window of its own (Windows). The desktop program watches Fd() on its UI
// thread and hands each ReadEvent() to OnDeviceChange.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "ports/hid/DeviceEvent.h"

namespace quillon {

class HidHotplugMonitor {
 public:
  static HidHotplugMonitor& Instance();

  // Both where the system's half completes Source.
  HidHotplugMonitor();
  ~HidHotplugMonitor();
  HidHotplugMonitor(const HidHotplugMonitor&) = delete;
  HidHotplugMonitor& operator=(const HidHotplugMonitor&) = delete;

  // Begins listening; later calls change nothing. False when udev cannot be reached.
  bool Start();
  bool Started() const;
  // A descriptor that becomes readable when an event waits; -1 before Start. On Windows the
  // handle of an event object that is set then (64-bit Windows keeps handles within 32 bits).
  int Fd() const;
  // The next waiting event without blocking; nothing when none waits.
  std::optional<DeviceEvent> ReadEvent();
  // Called once with Fd() when the monitor starts (at once if it already runs), so the
  // desktop can attach its notifier however late the USB link first finds the printer.
  void SetStartedHandler(std::function<void(int fd)> handler);

 private:
  // Where the events come from, the system's own part (HidHotplugMonitorPosix.cpp,
  // HidHotplugMonitorWin32.cpp): OpenSource fills source_ when it can listen; WaitHandle is
  // what Fd() gives for it. Both are called with mutex_ held.
  struct Source;
  bool OpenSource();
  static int WaitHandle(const Source& source);

  mutable std::mutex mutex_;
  std::unique_ptr<Source> source_;
  bool tried_ = false;
  std::function<void(int)> onStarted_;
};

}  // namespace quillon
