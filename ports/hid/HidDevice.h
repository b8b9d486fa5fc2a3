#pragma once
// The few HID operations the USB link needs, so the link can run over hidapi or over an
// in-memory printer in tests. Reports are handled as on the wire: byte 0 is the report ID.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

struct HidDeviceInfo {
  std::string path;  // what Open takes; on Linux the hidraw node, e.g. /dev/hidraw3
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t releaseNumber = 0;
  std::string serialNumber;  // UTF-8; empty when the device reports none
};

// Report lengths in bytes, the report-ID byte included (65 for 64 data bytes).
struct HidCaps {
  std::size_t inputReportLength = 0;
  std::size_t outputReportLength = 0;
  // Whether the device numbers its reports; unnumbered ones travel without the ID byte on Linux.
  bool numberedReports = false;
};

class IHidHandle {
 public:
  virtual ~IHidHandle() = default;
  // Sends one output report; returns the bytes written, or -1.
  virtual int WriteReport(const std::uint8_t* report, std::size_t length) = 0;
  // Receives one input report into report[0..length); returns its length, 0 when none came
  // within timeoutMs, -1 on failure.
  virtual int ReadReport(std::uint8_t* report, std::size_t length, int timeoutMs) = 0;
  // The declared report lengths; nothing when the descriptor cannot be read.
  virtual std::optional<HidCaps> Capabilities() = 0;
};

class IHidBackend {
 public:
  virtual ~IHidBackend() = default;
  // Every HID device present, in the platform's order.
  virtual std::vector<HidDeviceInfo> Enumerate() = 0;
  // Null when the device cannot be opened.
  virtual std::unique_ptr<IHidHandle> Open(const std::string& path) = 0;
};

// The backend in use: hidapi unless a test installed another.
IHidBackend& HidBackend();
// Installs a backend (null restores hidapi). The caller keeps ownership.
void SetHidBackend(IHidBackend* backend);

// The serial number of the device at `path` (empty: the first with these IDs, as a link to
// "usb:" opens); empty when it is not there or reports none.
std::string HidSerialNumber(const std::string& path, std::uint32_t vendorId, std::uint32_t productId);

}  // namespace quillon
