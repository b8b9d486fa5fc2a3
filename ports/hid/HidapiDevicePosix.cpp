// The HID backend over hidapi's hidraw flavour.
#include <hidapi/hidapi.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "base/Utf8.h"
#include "ports/hid/HidDevice.h"
#include "ports/hid/HidReportDescriptor.h"

namespace quillon {
namespace {

// hidapi's strings are wchar_t, UTF-32 on Linux.
std::string Utf8FromWide(const wchar_t* wide) {
  std::string text;
  for (; wide && *wide; ++wide) AppendUtf8(text, static_cast<std::uint32_t>(*wide));
  return text;
}

// hidraw keeps the descriptor in sysfs beside the node; hidapi 0.13 has no call for it.
std::optional<HidCaps> CapsFromSysfs(const std::string& devicePath) {
  // Only the node's name is used: /dev/hidraw3 leads to
  // /sys/class/hidraw/hidraw3/device/report_descriptor.
  const auto node = std::filesystem::path(devicePath).filename();
  std::ifstream in(std::filesystem::path("/sys/class/hidraw") / node / "device" / "report_descriptor",
                   std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseReportLengths(bytes);
}

// Owns the hid_device and closes it on destruction. The capabilities are read once, at
// construction, because ReadReport needs them on each call to choose the report layout; when they
// could not be had, reports are treated as unnumbered.
class HidapiHandle : public IHidHandle {
 public:
  HidapiHandle(hid_device* device, std::string path) : device_(device), caps_(CapsFromSysfs(path)) {}
  ~HidapiHandle() override { hid_close(device_); }

  int WriteReport(const std::uint8_t* report, std::size_t length) override {
    return hid_write(device_, report, length);
  }

  int ReadReport(std::uint8_t* report, std::size_t length, int timeoutMs) override {
    // The unnumbered path needs room for the ID byte, and length - 1 would wrap round to a huge
    // size for 0.
    if (length == 0) return -1;
    // hidraw leaves the ID byte out of unnumbered reports; put the 0 back so callers see
    // the same layout on every platform.
    if (caps_ && caps_->numberedReports) return hid_read_timeout(device_, report, length, timeoutMs);
    // The data lands one byte in, behind the place for the ID. With a 65-byte buffer hidapi may
    // fill 64, and 64 bytes read are returned as 65. A time-out (0) or an error (-1) is passed on
    // unchanged, so that neither looks like a one-byte report.
    const int n = hid_read_timeout(device_, report + 1, length - 1, timeoutMs);
    if (n <= 0) return n;
    report[0] = 0;
    return n + 1;
  }

  std::optional<HidCaps> Capabilities() override { return caps_; }

 private:
  hid_device* device_;
  std::optional<HidCaps> caps_;
};

class HidapiBackend : public IHidBackend {
 public:
  std::vector<HidDeviceInfo> Enumerate() override {
    Init();
    std::vector<HidDeviceInfo> devices;
    // Zero for both IDs matches any device. The entries are copied, as the list is freed before
    // returning.
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d; d = d->next)
      devices.push_back(
          {d->path ? d->path : "", d->vendor_id, d->product_id, d->release_number, Utf8FromWide(d->serial_number)});
    hid_free_enumeration(list);
    return devices;
  }

  std::unique_ptr<IHidHandle> Open(const std::string& path) override {
    Init();
    hid_device* device = hid_open_path(path.c_str());
    if (!device) return nullptr;
    return std::make_unique<HidapiHandle>(device, path);
  }

 private:
  static void Init() {
    // Both Enumerate and Open come through here; call_once holds concurrent first callers until
    // hid_init has returned.
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
  }
};

HidapiBackend g_hidapi;
// Not owned: a backend set here must outlive its use. Null selects g_hidapi.
IHidBackend* g_backend = nullptr;

}  // namespace

IHidBackend& HidBackend() { return g_backend ? *g_backend : g_hidapi; }

void SetHidBackend(IHidBackend* backend) { g_backend = backend; }

}  // namespace quillon
