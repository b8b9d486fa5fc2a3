/*
 * Reports hidraw nodes that come and go, using a udev netlink monitor. OpenSource builds the
 * monitor and hands it to source_ only once every step has succeeded, so a failed open leaves
 * source_ as it was. WaitHandle gives the descriptor to wait on, and ReadEvent, under mutex_,
 * turns one received udev device into a DeviceEvent.
 */
#include "ports/hid/HidHotplugMonitor.h"

#include <libudev.h>

#include <cstring>

namespace quillon {

struct HidHotplugMonitor::Source {
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;

  // The monitor goes before the context it was made from; either may be null when OpenSource gave
  // up half-way.
  ~Source() {
    if (monitor) udev_monitor_unref(monitor);
    if (context) udev_unref(context);
  }
};

HidHotplugMonitor::HidHotplugMonitor() = default;
HidHotplugMonitor::~HidHotplugMonitor() = default;

bool HidHotplugMonitor::OpenSource() {
  auto source = std::make_unique<Source>();
  source->context = udev_new();
  if (!source->context) return false;
  // The "udev" group delivers events after the udev daemon has run its rules, so a node's access
  // rights are set before its arrival is seen.
  source->monitor = udev_monitor_new_from_netlink(source->context, "udev");
  if (!source->monitor || udev_monitor_filter_add_match_subsystem_devtype(source->monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(source->monitor) < 0)
    return false;
  source_ = std::move(source);
  return true;
}

int HidHotplugMonitor::WaitHandle(const Source& source) { return udev_monitor_get_fd(source.monitor); }

std::optional<DeviceEvent> HidHotplugMonitor::ReadEvent() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!source_) return std::nullopt;
  udev_device* device = udev_monitor_receive_device(source_->monitor);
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

}  // namespace quillon
