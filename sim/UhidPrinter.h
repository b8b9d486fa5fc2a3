#pragma once
// The virtual printer as a USB HID device of the running kernel, through /dev/uhid: what the
// host writes to its hidraw node arrives here as output reports, and the printer's answers go
// back as input reports, in the 64-byte reports the USB link speaks.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/VirtualPrinter.h"

namespace quillon::sim {

// The report descriptor the device declares: one unnumbered 64-byte input and output report.
std::vector<std::uint8_t> PrinterReportDescriptor();

class UhidPrinter {
 public:
  // Opens options.uhidPath; throws with the reason when it is missing or not writable.
  explicit UhidPrinter(Options options);
  // Serves an open uhid node (or anything that keeps its event boundaries); takes fd over.
  UhidPrinter(int uhidFd, Options options);
  ~UhidPrinter();  // the device goes away, as when the cable is pulled
  UhidPrinter(const UhidPrinter&) = delete;
  UhidPrinter& operator=(const UhidPrinter&) = delete;

  VirtualPrinter& Printer() { return *printer_; }
  // The device was destroyed: the unplug fault, or the node went away.
  bool IsGone() const { return gone_.load(); }

 private:
  void Create();
  void Run();
  void OnHostEvent();
  void OnPrinterBytes();
  void Refuse(std::uint32_t replyType, std::uint32_t id);
  void Destroy();
  bool Send(const void* event, std::size_t size);

  Options options_;
  int uhid_ = -1;
  int host_ = -1;  // our end of the printer's socket
  int printerEnd_ = -1;
  int wake_ = -1;
  std::uint64_t received_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> gone_{false};
  std::unique_ptr<VirtualPrinter> printer_;
  std::thread thread_;
};

}  // namespace quillon::sim
