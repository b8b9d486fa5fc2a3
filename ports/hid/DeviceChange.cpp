#include "ports/hid/DeviceChange.h"

#include "base/LogLine.h"
#include "ports/PortRegistry.h"
#include "ports/hid/HidHotplugMonitor.h"
#include "ports/hid/UsbPort.h"

namespace quillon {

bool OnDeviceChange(const DeviceEvent& event) {
  if (g_nPortKind != PORT_USB) return true;
  if (!g_pUsbPort) g_pUsbPort = new CUSBPort();
  switch (event.kind) {
    case DeviceEvent::Kind::Arrival:
      AppendLogLine("A device has been attached.");
      if (g_pUsbPort->IsMyDevice(event)) AppendLogLine("My device has been attached.");
      break;
    case DeviceEvent::Kind::RemoveComplete:
      AppendLogLine("A device has been removed.");
      if (g_pUsbPort->IsMyDevice(event)) {
        AppendLogLine("My device has been removed.");
        g_pUsbPort->MarkNotOpen();
      }
      break;
    case DeviceEvent::Kind::Other: break;
  }
  return true;
}

int HandlePendingDeviceEvents() {
  int handled = 0;
  while (const auto event = HidHotplugMonitor::Instance().ReadEvent()) {
    OnDeviceChange(*event);
    ++handled;
  }
  return handled;
}

}  // namespace quillon
