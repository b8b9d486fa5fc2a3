// The HID backend on Windows: the device interfaces of the HID class from SetupAPI, their IDs
// and report lengths from the HID library, reports through overlapped file I/O.
#include "ports/hid/HidDevice.h"

#include <windows.h>
// After windows.h: these need its types. MinGW's HID header declares C functions without
// saying so.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <algorithm>
#include <vector>

namespace quillon {
namespace {

HANDLE OpenInterface(const std::string& path, DWORD access) {
  return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

class Win32HidHandle : public IHidHandle {
 public:
  explicit Win32HidHandle(HANDLE device) : device_(device), event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    caps_ = ReadCaps();
  }
  ~Win32HidHandle() override {
    ::CloseHandle(device_);
    if (event_) ::CloseHandle(event_);
  }
  Win32HidHandle(const Win32HidHandle&) = delete;
  Win32HidHandle& operator=(const Win32HidHandle&) = delete;

  int WriteReport(const std::uint8_t* report, std::size_t length) override {
    // One report at a time, waited for: the write is synchronous for the caller.
    DWORD written = 0;
    return Transfer(false, const_cast<std::uint8_t*>(report), length, INFINITE, &written) ? static_cast<int>(written)
                                                                                          : -1;
  }

  int ReadReport(std::uint8_t* report, std::size_t length, int timeoutMs) override {
    if (length == 0) return -1;
    // The driver takes only reads of the whole declared report.
    const std::size_t whole = caps_ ? std::max(caps_->inputReportLength, length) : length;
    buffer_.assign(whole, 0);
    DWORD got = 0;
    if (!Transfer(true, buffer_.data(), whole, static_cast<DWORD>(timeoutMs), &got)) return timedOut_ ? 0 : -1;
    const std::size_t n = std::min<std::size_t>(got, length);
    std::copy_n(buffer_.begin(), n, report);
    return static_cast<int>(n);
  }

  std::optional<HidCaps> Capabilities() override { return caps_; }

 private:
  std::optional<HidCaps> ReadCaps() {
    PHIDP_PREPARSED_DATA parsed = nullptr;
    if (!::HidD_GetPreparsedData(device_, &parsed)) return std::nullopt;
    HIDP_CAPS caps{};
    const bool ok = ::HidP_GetCaps(parsed, &caps) == HIDP_STATUS_SUCCESS;
    ::HidD_FreePreparsedData(parsed);
    if (!ok) return std::nullopt;
    // Windows always carries the report ID byte, numbered or not.
    return HidCaps{caps.InputReportByteLength, caps.OutputReportByteLength, false};
  }

  // Starts the request and waits for it up to timeoutMs; a request still running then is
  // cancelled, and its end awaited, before the buffer may be used again.
  bool Transfer(bool read, std::uint8_t* data, std::size_t length, DWORD timeoutMs, DWORD* done) {
    timedOut_ = false;
    if (!event_) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    ::ResetEvent(event_);
    const DWORD n = static_cast<DWORD>(length);
    const BOOL started =
        read ? ::ReadFile(device_, data, n, nullptr, &overlapped) : ::WriteFile(device_, data, n, nullptr, &overlapped);
    if (!started && ::GetLastError() != ERROR_IO_PENDING) return false;
    if (::WaitForSingleObject(event_, timeoutMs) != WAIT_OBJECT_0) {
      ::CancelIo(device_);
      ::GetOverlappedResult(device_, &overlapped, done, TRUE);
      timedOut_ = true;
      return false;
    }
    return ::GetOverlappedResult(device_, &overlapped, done, FALSE) != 0;
  }

  HANDLE device_;
  HANDLE event_;
  std::optional<HidCaps> caps_;
  std::vector<std::uint8_t> buffer_;
  bool timedOut_ = false;
};

class Win32HidBackend : public IHidBackend {
 public:
  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> devices;
    GUID hidClass;
    ::HidD_GetHidGuid(&hidClass);
    HDEVINFO set = ::SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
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
        devices.push_back({path, attributes.VendorID, attributes.ProductID, attributes.VersionNumber});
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
    ::SetupDiGetDeviceInterfaceDetailA(set, &iface, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return {};
    std::vector<std::uint8_t> storage(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!::SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, size, nullptr, nullptr)) return {};
    return detail->DevicePath;
  }
};

Win32HidBackend g_win32Hid;
IHidBackend* g_backend = nullptr;

}  // namespace

IHidBackend& HidBackend() { return g_backend ? *g_backend : g_win32Hid; }

void SetHidBackend(IHidBackend* backend) { g_backend = backend; }

}  // namespace quillon
