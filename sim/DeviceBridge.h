#pragma once
// The printer core behind a device of the running kernel (a uhid node, a Bluetooth controller):
// the core serves one end of a socketpair, and a thread of the bridge carries bytes between the
// other end and the device. Each kind of device plugs in its own part; the bridge keeps the
// unplug fault's count and the order in which it all ends.
#include <poll.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "sim/OwnedFd.h"
#include "sim/VirtualPrinter.h"

namespace quillon::sim {

// Where a device's part hands what the host sent.
class PrinterInlet {
 public:
  // The host's bytes, up to the unplug fault's count; reaching it unplugs the device.
  virtual void FromHost(const std::uint8_t* bytes, std::size_t size) = 0;
  // The device vanished under us (its node was closed): nothing is left to take away.
  virtual void Vanished() = 0;

 protected:
  ~PrinterInlet() = default;
};

// A device's own part. Everything but the destructor runs on the bridge's thread.
class BridgedDevice {
 public:
  // The device goes for good, once the bridge's thread has ended and the printer stopped.
  virtual ~BridgedDevice() = default;

  // Adds the descriptors to watch; Serve gets the same ones back with what happened on them.
  virtual void Watch(std::vector<pollfd>& fds) const = 0;
  virtual void Serve(std::span<const pollfd> fds, PrinterInlet& printer) = 0;
  // The printer's answer, at most the bridge's chunk at a time.
  virtual void ToHost(const std::uint8_t* bytes, std::size_t size) = 0;
  // The device goes, at most once and never after it vanished: the unplug fault once that many
  // bytes got in, or the printer hung up.
  virtual void Unplug(std::uint64_t received) = 0;
  virtual void HangUp() = 0;
};

class DeviceBridge final : private PrinterInlet {
 public:
  // Starts the printer and the thread; hostChunk is the most the device takes at once. Throws
  // when the printer's socket cannot be made (the device is then dropped, and goes).
  DeviceBridge(std::unique_ptr<BridgedDevice> device, const Options& options, std::size_t hostChunk);
  // The thread ends and the printer stops before the device goes, so none uses what is freed.
  ~DeviceBridge();
  DeviceBridge(const DeviceBridge&) = delete;
  DeviceBridge& operator=(const DeviceBridge&) = delete;

  VirtualPrinter& Printer() { return *printer_; }
  // Unplugged, hung up, or vanished.
  bool IsGone() const { return gone_.load(); }

 private:
  void Run();
  void FromPrinter();
  void FromHost(const std::uint8_t* bytes, std::size_t size) override;
  void Vanished() override { gone_ = true; }

  std::unique_ptr<BridgedDevice> device_;
  const int unplugAfterBytes_;
  std::vector<std::uint8_t> chunk_;
  OwnedFd wake_;
  OwnedFd printerSide_;  // our end of the printer's socket
  OwnedFd printerEnd_;
  std::uint64_t received_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> gone_{false};
  // After the descriptors, so that it stops before they close when a constructor throws.
  std::unique_ptr<VirtualPrinter> printer_;
  std::thread thread_;
};

}  // namespace quillon::sim
