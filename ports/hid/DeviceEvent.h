#pragma once
// A device arrival or removal as the platform reports it, in the form the main window's
// device-change handling and the USB link look at.
#include <string>

namespace quillon {

struct DeviceEvent {
  enum class Kind { Arrival, RemoveComplete, Other };
  Kind kind = Kind::Other;
  // Whether the event names a device interface (a HID node); only those carry a path.
  bool deviceInterface = true;
  std::string devicePath;
};

}  // namespace quillon
