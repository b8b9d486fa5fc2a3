/*
 * Finds a printer by path or IDs and exchanges HID reports with it. FindDevice opens separate
 * query, write and read handles on the match, stores them under handleMutex_ and has
 * ReadCapabilities fetch the report lengths that Write and Read use. Those two work on their own
 * shared_ptr copy of a handle, so a new search can drop the members during a transfer. A read
 * without data or a failed report write clears openFlag_, and the next search replaces the
 * handles.
 */
#include "ports/hid/UsbPort.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "base/Clock.h"
#include "base/LogLine.h"
#include "ports/hid/HidHotplugMonitor.h"

namespace quillon {
namespace {

// A declared length we cannot honour (none, or more than our buffers hold) falls back to
// the 65 bytes every supported printer declares.
std::size_t UsableLength(std::size_t declared) {
  // Two bytes is the least that carries data: the ID and one more. A declared 33 stays 33, while
  // 0, 1 or 70 becomes 65.
  return declared >= 2 && declared <= CUSBPort::kReportBytes ? declared : CUSBPort::kReportBytes;
}

}  // namespace

CUSBPort::CUSBPort() { AppendLogLine("CreateEvent: "); }

void CUSBPort::SetWanted(std::string path, std::uint32_t vendorId, std::uint32_t productId) {
  std::lock_guard<std::mutex> lock(handleMutex_);
  wantedPath_ = std::move(path);
  wantedVid_ = vendorId;
  wantedPid_ = productId;
}

void CUSBPort::Open(const std::string&, std::uint32_t, Parity, std::uint8_t, StopBits, FlowControl, bool) {
  openFlag_.store(FindDevice() ? 1 : 0);
}

bool CUSBPort::FindDevice() {
  openFlag_.store(0);
  {
    std::lock_guard<std::mutex> lock(handleMutex_);
    // The old handles are let go before the search opens any node again.
    query_.reset();
    write_.reset();
    read_.reset();
  }
  std::string wanted;
  {
    std::lock_guard<std::mutex> lock(handleMutex_);
    wanted = wantedPath_;
  }
  IHidBackend& hid = HidBackend();
  bool matched = false;
  std::string unopened;
  for (const HidDeviceInfo& device : hid.Enumerate()) {
    PortLog("CreateFile: ");
    PortLog("HidD_GetAttributes: ");
    // The device's 16-bit IDs are widened rather than the wanted ones cut down: a wanted 0x10483
    // must not match 0x0483.
    if (!wanted.empty()) {
      if (device.path != wanted) continue;
    } else if (std::uint32_t(device.vendorId) != wantedVid_.load() ||
               std::uint32_t(device.productId) != wantedPid_.load()) {
      continue;
    }
    std::shared_ptr<IHidHandle> query = hid.Open(device.path);
    if (!query) {  // no access to this node: as if it did not answer
      // The search goes on, as a later node may match and open. Of several that refuse, the last
      // is remembered.
      unopened = device.path;
      continue;
    }
    PortLog("Device detected");
    RegisterHidNotification();
    // The query handle alone decides the match. If one of these is null, Write returns 0 and Read
    // takes it as a failed read.
    std::shared_ptr<IHidHandle> write = hid.Open(device.path);
    std::shared_ptr<IHidHandle> read = hid.Open(device.path);
    PortLog("CreateFile: ");
    {
      std::lock_guard<std::mutex> lock(handleMutex_);
      // A later search that finds nothing leaves this path in place, so IsMyDevice still
      // recognises the printer when it returns to the same node.
      MyDevicePathName = device.path;
      query_ = query;
      write_ = write;
      read_ = read;
    }
    // This reads query_, so it must follow the block above. It comes before the flag is set so
    // that whoever then sees the port open uses this printer's lengths.
    ReadCapabilities();
    openFlag_.store(1);
    matched = true;
    break;
  }
  {
    std::lock_guard<std::mutex> lock(handleMutex_);
    unopenedMatch_ = matched ? std::string() : unopened;
  }
  PortLog(matched ? "Device detected" : "Device not detected");
  PortLog("SetupDiDestroyDeviceInfoList");
  return openFlag_.load() == 1;
}

void CUSBPort::ReadCapabilities() {
  std::shared_ptr<IHidHandle> query;
  {
    std::lock_guard<std::mutex> lock(handleMutex_);
    query = query_;
  }
  PortLog("HidD_GetPreparsedData: ");
  const std::optional<HidCaps> caps = query ? query->Capabilities() : std::nullopt;
  PortLog("HidP_GetCaps: ");
  caps_ = caps.value_or(HidCaps{kReportBytes, kReportBytes, false});
  PortLog("HidD_FreePreparsedData: ");
}

std::string CUSBPort::UnopenedMatch() const {
  std::lock_guard<std::mutex> lock(handleMutex_);
  return unopenedMatch_;
}

std::shared_ptr<IHidHandle> CUSBPort::ReadHandle() const {
  std::lock_guard<std::mutex> lock(handleMutex_);
  return read_;
}

std::shared_ptr<IHidHandle> CUSBPort::WriteHandle() const {
  std::lock_guard<std::mutex> lock(handleMutex_);
  return write_;
}

int CUSBPort::Write(const void* data, int length) {
  if (!data || length <= 0) return 0;
  const std::size_t reportLength = UsableLength(caps_.outputReportLength);
  const std::size_t perReport = reportLength - 1;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t total = static_cast<std::size_t>(length);
  // With 65-byte reports, 150 bytes go out as three reports carrying 64, 64 and 22 bytes.
  for (std::size_t sent = 0; sent < total; sent += perReport) {
    // Sets the report ID to 0 and pads a short last report; otherwise the tail of the previous one
    // would be sent again.
    std::memset(outputReport_, 0, reportLength);
    std::memcpy(outputReport_ + 1, bytes + sent, std::min(perReport, total - sent));
    // Fetched for each report, so after a new search the rest goes out through the new handle.
    const std::shared_ptr<IHidHandle> handle = WriteHandle();
    if (!handle) return 0;
    PortLog("WriteFile: ");
    const int written = handle->WriteReport(outputReport_, reportLength);
    if (written < 0) {
      PortLog("Can't write to device");
      openFlag_.store(0);
      // Earlier reports may have gone out already, so 0 does not mean that nothing was sent.
      return 0;
    }
    PortLog("An Output report was written to the device.");
    PortLog("Bytes Written: " + std::to_string(written));
  }
  return length;
}

int CUSBPort::Read(void* buffer, int size, int delayMs) {
  const std::size_t reportLength = UsableLength(caps_.inputReportLength);
  inputReport_[0] = 0;
  const std::shared_ptr<IHidHandle> handle = ReadHandle();
  PortLog("ReadFile: ");
  const int got = handle ? handle->ReadReport(inputReport_, reportLength, clock::ScaledMs(kReadTimeoutMs)) : -1;
  PortLog("WaitForSingleObject: ");
  int copied = 0;
  if (got > 0) {
    PortLog("Received Input report,");
    // The count includes the ID byte: 65 received gives 64 data bytes. Both operands are at least
    // 1 here, so the subtraction cannot wrap.
    const std::size_t dataBytes = std::min<std::size_t>(static_cast<std::size_t>(got), reportLength) - 1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (out && copied < size && static_cast<std::size_t>(copied) < dataBytes && inputReport_[1 + copied] != 0) {
      out[copied] = inputReport_[1 + copied];
      ++copied;
    }
    // Text that fills the buffer gets no closing zero; the returned count is what tells its
    // length.
    if (out && copied < size) out[copied] = 0;
  } else {
    // A time-out or a failed read both leave the handles for the next search to replace.
    Close();
    PortLog("Can't read from device");
    // A mere time-out also ends up here, so a printer that stays silent counts as not open until
    // the next search.
    openFlag_.store(0);
  }
  if (delayMs > 0) clock::SleepMs(delayMs);
  return copied;
}

bool CUSBPort::IsMyDevice(const DeviceEvent& event) const {
  const std::string mine = DevicePathName();
  PortLog("MyDevicePathName = " + mine);
  if (!event.deviceInterface) return false;
  PortLog("DeviceNameString = " + event.devicePath);
  // An empty path means that no printer has been matched yet; without this test an event with no
  // path would equal it.
  return !mine.empty() && event.devicePath.size() == mine.size() &&
         ::strcasecmp(event.devicePath.c_str(), mine.c_str()) == 0;
}

void CUSBPort::RegisterHidNotification() { HidHotplugMonitor::Instance().Start(); }

std::string CUSBPort::DevicePathName() const {
  std::lock_guard<std::mutex> lock(handleMutex_);
  return MyDevicePathName;
}

}  // namespace quillon
