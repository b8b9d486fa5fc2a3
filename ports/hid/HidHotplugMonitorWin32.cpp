// Windows announces HID arrivals and removals to a window (WM_DEVICECHANGE after
// RegisterDeviceNotification). The Windows build has no window yet, only quillon-cli, which
// reads no device events on any system, so the monitor reports that it cannot start.
#include "ports/hid/HidHotplugMonitor.h"

namespace quillon {

HidHotplugMonitor& HidHotplugMonitor::Instance() {
  static HidHotplugMonitor monitor;
  return monitor;
}

HidHotplugMonitor::~HidHotplugMonitor() = default;

bool HidHotplugMonitor::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  tried_ = true;
  return false;
}

bool HidHotplugMonitor::Started() const { return false; }

int HidHotplugMonitor::Fd() const { return -1; }

std::optional<DeviceEvent> HidHotplugMonitor::ReadEvent() { return std::nullopt; }

void HidHotplugMonitor::SetStartedHandler(std::function<void(int fd)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  onStarted_ = std::move(handler);
}

}  // namespace quillon
