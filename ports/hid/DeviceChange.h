#pragma once
// The main window's reaction to a HID device arriving or leaving, kept out of the window so
// the desktop program and tests share it. Call it on the user-interface thread.
#include "ports/hid/DeviceEvent.h"

namespace quillon {

class CUSBPort;

// Logs the event to the diagnostic log and, when the printer itself was removed, marks the
// USB port not open. `usbPort` is the chosen USB link's port; null (USB not chosen) ignores
// the event. Returns true (handled).
bool OnDeviceChange(const DeviceEvent& event, CUSBPort* usbPort);

// Hands every event waiting in the hot-plug monitor to OnDeviceChange (for the desktop's
// notifier on HidHotplugMonitor::Fd()). Returns how many were handled.
int HandlePendingDeviceEvents(CUSBPort* usbPort);

}  // namespace quillon
