#pragma once
// USB HID link: the printer is found by its vendor and product IDs and spoken to in
// 65-byte reports (report ID 0 and 64 data bytes).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ports/PortContext.h"
#include "ports/VirtualPort.h"
#include "ports/hid/DeviceEvent.h"
#include "ports/hid/HidDevice.h"

namespace quillon {

class CUSBPort : public CVirtualPort, public PortContext {
 public:
  static constexpr std::size_t kReportBytes = 65;
  static constexpr int kReadTimeoutMs = 500;

  CUSBPort();
  ~CUSBPort() override = default;
  CUSBPort(const CUSBPort&) = delete;
  CUSBPort& operator=(const CUSBPort&) = delete;

  using CVirtualPort::Open;
  using CVirtualPort::Read;
  using CVirtualPort::Write;

  // Every argument is ignored: searches the printer with the wanted IDs (or at the wanted path).
  void Open(const std::string& port, std::uint32_t baud, Parity parity, std::uint8_t dataBits, StopBits stopBits,
            FlowControl flow, bool overlapped) override;
  bool IsOpen() const override { return openFlag_.load() == 1; }
  // One input report, waiting at most 500 ms; its data as text up to the first zero byte.
  int Read(void* buffer, int size, int delayMs) override;
  // Output reports of 64 data bytes; returns length, or 0 on failure.
  int Write(const void* data, int length) override;
  // The handles stay and the open flag is kept: only a new search replaces them.
  void Close() override {}

  // The printer at this hidraw path, or with these IDs when the path is empty. The IDs are
  // 32-bit as configured: a value above 0xFFFF never matches a 16-bit ID.
  void SetWanted(std::string path, std::uint32_t vendorId, std::uint32_t productId);
  std::uint32_t WantedVendorId() const { return wantedVid_.load(); }
  std::uint32_t WantedProductId() const { return wantedPid_.load(); }
  bool FindDevice();
  void ReadCapabilities();
  // Whether the event names the printer that was last matched.
  bool IsMyDevice(const DeviceEvent& event) const;
  // Starts the hot-plug monitor; the first call does it, later ones find it running.
  void RegisterHidNotification();
  // The printer went away (a removal event): the port no longer counts as connected.
  void MarkNotOpen() { openFlag_.store(0); }
  std::string DevicePathName() const;
  // After a search that found nothing: the path of a printer with the wanted IDs that
  // could not be opened (no access to its node), or empty when none has those IDs.
  std::string UnopenedMatch() const;

 private:
  // Release the previous handles on a new search; a read still running keeps its own.
  std::shared_ptr<IHidHandle> ReadHandle() const;
  std::shared_ptr<IHidHandle> WriteHandle() const;

  mutable std::mutex handleMutex_;
  std::shared_ptr<IHidHandle> query_;
  std::shared_ptr<IHidHandle> write_;
  std::shared_ptr<IHidHandle> read_;
  std::atomic<int> openFlag_{0};
  std::string MyDevicePathName;
  std::string wantedPath_;
  std::atomic<std::uint32_t> wantedVid_{0};
  std::atomic<std::uint32_t> wantedPid_{0};
  std::string unopenedMatch_;
  std::uint8_t outputReport_[kReportBytes] = {};
  std::uint8_t inputReport_[kReportBytes] = {};
  HidCaps caps_{kReportBytes, kReportBytes, false};
};

}  // namespace quillon
