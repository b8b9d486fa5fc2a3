/*
 * Applies hot-plug events to the chosen USB port: arrivals and removals are logged, but only
 * removal of the port's own device changes its state.
 */
#include "ports/hid/DeviceChange.h"

#include "base/LogLine.h"
#include "ports/hid/HidHotplugMonitor.h"
#include "ports/hid/UsbPort.h"

namespace quillon {

bool OnDeviceChange(const DeviceEvent& event, CUSBPort* usbPort) {
  if (!usbPort) return true;
  switch (event.kind) {
    case DeviceEvent::Kind::Arrival:
      AppendLogLine("A device has been attached.");
      if (usbPort->IsMyDevice(event)) AppendLogLine("My device has been attached.");
      break;
    case DeviceEvent::Kind::RemoveComplete:
      AppendLogLine("A device has been removed.");
      if (usbPort->IsMyDevice(event)) {
        AppendLogLine("My device has been removed.");
        usbPort->MarkNotOpen();
      }
      break;
    case DeviceEvent::Kind::Other: break;
  }
  return true;
}

int HandlePendingDeviceEvents(CUSBPort* usbPort) {
  int handled = 0;
  // ReadEvent gives nothing when no event waits, which ends the loop. With a null usbPort the
  // events are still consumed and counted, so three waiting events return 3.
  while (const auto event = HidHotplugMonitor::Instance().ReadEvent()) {
    OnDeviceChange(*event, usbPort);
    ++handled;
  }
  return handled;
}

}  // namespace quillon
