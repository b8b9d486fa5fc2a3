/*
 * Looks through a fresh enumeration and returns the first match's serial number, or an empty
 * string when no device matches.
 */
#include <cstdint>

#include "ports/hid/HidDevice.h"

namespace quillon {

std::string HidSerialNumber(const std::string& path, std::uint32_t vendorId, std::uint32_t productId) {
  for (const HidDeviceInfo& device : HidBackend().Enumerate()) {
    const bool isIt = path.empty() ? device.vendorId == vendorId && device.productId == productId : device.path == path;
    if (isIt) return device.serialNumber;
  }
  return {};
}

}  // namespace quillon
