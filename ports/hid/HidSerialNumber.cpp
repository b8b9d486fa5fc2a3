#include <cstdint>

#include "base/AppConfig.h"
#include "ports/hid/HidDevice.h"

namespace quillon {

std::string HidSerialNumber(const std::string& path) {
  for (const HidDeviceInfo& device : HidBackend().Enumerate()) {
    const bool isIt = path.empty() ? std::uint32_t(device.vendorId) == g_appConfig.nVid &&
                                         std::uint32_t(device.productId) == g_appConfig.nPid
                                   : device.path == path;
    if (isIt) return device.serialNumber;
  }
  return {};
}

}  // namespace quillon
