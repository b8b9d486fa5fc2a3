#include "ports/hid/HidHotplugMonitor.h"

#include <libudev.h>

#include <cstring>

namespace quillon {

HidHotplugMonitor& HidHotplugMonitor::Instance() {
  static HidHotplugMonitor monitor;
  return monitor;
}

HidHotplugMonitor::~HidHotplugMonitor() {
  if (monitor_) udev_monitor_unref(monitor_);
  if (udev_) udev_unref(udev_);
}

bool HidHotplugMonitor::Start() {
  std::function<void(int)> notify;
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tried_) return monitor_ != nullptr;
    tried_ = true;
    udev_ = udev_new();
    if (!udev_) return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
      if (monitor_) udev_monitor_unref(monitor_);
      monitor_ = nullptr;
      return false;
    }
    fd = udev_monitor_get_fd(monitor_);
    notify = onStarted_;
  }
  if (notify) notify(fd);
  return true;
}

bool HidHotplugMonitor::Started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return monitor_ != nullptr;
}

int HidHotplugMonitor::Fd() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return monitor_ ? udev_monitor_get_fd(monitor_) : -1;
}

std::optional<DeviceEvent> HidHotplugMonitor::ReadEvent() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!monitor_) return std::nullopt;
  udev_device* device = udev_monitor_receive_device(monitor_);
  if (!device) return std::nullopt;
  DeviceEvent event;
  const char* action = udev_device_get_action(device);
  if (action && std::strcmp(action, "add") == 0) event.kind = DeviceEvent::Kind::Arrival;
  else if (action && std::strcmp(action, "remove") == 0) event.kind = DeviceEvent::Kind::RemoveComplete;
  const char* node = udev_device_get_devnode(device);
  event.deviceInterface = node != nullptr;
  if (node) event.devicePath = node;
  udev_device_unref(device);
  return event;
}

void HidHotplugMonitor::SetStartedHandler(std::function<void(int fd)> handler) {
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    onStarted_ = handler;
    if (monitor_) fd = udev_monitor_get_fd(monitor_);
  }
  if (fd >= 0 && handler) handler(fd);
}

}  // namespace quillon
