#pragma once
// Wakes the user-interface thread when the HID hot-plug monitor has events waiting: its
// descriptor turning readable (Linux), its event object being set (Windows).
#include <QObject>
#include <functional>

namespace quillon {

// `handle` is HidHotplugMonitor::Fd(). The returned object belongs to `parent`; `onReady` runs
// on the thread that owns `parent`.
QObject* WatchDeviceEvents(int handle, QObject* parent, std::function<void()> onReady);

}  // namespace quillon
