// The HID backend on Windows: the device interfaces of the HID class from SetupAPI, their IDs
// and report lengths from the HID library, reports through overlapped file I/O.
#include "ports/hid/HidDevice.h"

#include "base/Utf16Win32.h"
#include "ports/hid/HidHandleWin32.h"

#include <windows.h>
// After windows.h: these need its types. MinGW's HID header declares C functions without
// saying so.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <vector>

namespace quillon {
namespace {

// Paths travel as UTF-8 like every other text; the system gets them back in their wide form.
HANDLE OpenInterface(const std::string& path, DWORD access) {
  return ::CreateFileW(Utf16FromUtf8(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// USB allows at most 126 characters in a string descriptor; the rest of the buffer stays zero.
std::string SerialNumber(HANDLE device) {
  WCHAR serial[128] = {};
  if (!::HidD_GetSerialNumberString(device, serial, sizeof serial - sizeof(WCHAR))) return {};
  return Utf8FromUtf16(serial);
}

class Win32HidBackend : public IHidBackend {
 public:
  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> devices;
    GUID hidClass;
    ::HidD_GetHidGuid(&hidClass);
    HDEVINFO set = ::SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return devices;
    SP_DEVICE_INTERFACE_DATA iface{};
    iface.cbSize = sizeof iface;
    for (DWORD i = 0; ::SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, i, &iface); ++i) {
      const std::string path = InterfacePath(set, iface);
      if (path.empty()) continue;
      // No access rights are needed to read the IDs, even of a device another program holds.
      HANDLE query = OpenInterface(path, 0);
      if (query == INVALID_HANDLE_VALUE) continue;
      HIDD_ATTRIBUTES attributes{};
      attributes.Size = sizeof attributes;
      if (::HidD_GetAttributes(query, &attributes))
        devices.push_back(
            {path, attributes.VendorID, attributes.ProductID, attributes.VersionNumber, SerialNumber(query)});
      ::CloseHandle(query);
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return devices;
  }

  std::unique_ptr<IHidHandle> Open(const std::string& path) override {
    HANDLE device = OpenInterface(path, GENERIC_READ | GENERIC_WRITE);
    if (device == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32HidHandle>(device);
  }

 private:
  static std::string InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& iface) {
    DWORD size = 0;
    ::SetupDiGetDeviceInterfaceDetailW(set, &iface, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return {};
    std::vector<std::uint8_t> storage(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!::SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, size, nullptr, nullptr)) return {};
    return Utf8FromUtf16(detail->DevicePath);
  }
};

Win32HidBackend g_win32Hid;
IHidBackend* g_backend = nullptr;

}  // namespace

IHidBackend& HidBackend() { return g_backend ? *g_backend : g_win32Hid; }

void SetHidBackend(IHidBackend* backend) { g_backend = backend; }

}  // namespace quillon
