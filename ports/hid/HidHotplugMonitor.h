#pragma once
// Arrival and removal of hidraw devices, from the udev monitor. The desktop program watches
// Fd() for readability on its UI thread and hands each ReadEvent() to OnDeviceChange.
#include <functional>
#include <mutex>
#include <optional>

#include "ports/hid/DeviceEvent.h"

struct udev;
struct udev_monitor;

namespace quillon {

class HidHotplugMonitor {
 public:
  static HidHotplugMonitor& Instance();

  HidHotplugMonitor() = default;
  ~HidHotplugMonitor();
  HidHotplugMonitor(const HidHotplugMonitor&) = delete;
  HidHotplugMonitor& operator=(const HidHotplugMonitor&) = delete;

  // Begins listening; later calls change nothing. False when udev cannot be reached.
  bool Start();
  bool Started() const;
  // A descriptor that becomes readable when an event waits; -1 before Start.
  int Fd() const;
  // The next waiting event without blocking; nothing when none waits.
  std::optional<DeviceEvent> ReadEvent();
  // Called once with Fd() when the monitor starts (at once if it already runs), so the
  // desktop can attach its notifier however late the USB link first finds the printer.
  void SetStartedHandler(std::function<void(int fd)> handler);

 private:
  mutable std::mutex mutex_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  bool tried_ = false;
  std::function<void(int)> onStarted_;
};

}  // namespace quillon
