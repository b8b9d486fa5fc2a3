#pragma once
// The virtual printer as a USB HID device of the running kernel, through /dev/uhid: what the
// host writes to its hidraw node arrives here as output reports, and the printer's answers go
// back as input reports, in the 64-byte reports the USB link speaks.
#include <cstdint>
#include <vector>

#include "sim/DeviceBridge.h"

namespace quillon::sim {

// The report descriptor the device declares: one unnumbered 64-byte input and output report.
std::vector<std::uint8_t> PrinterReportDescriptor();

// Closing it (its destructor) destroys the device, as pulling the cable does.
class UhidPrinter {
 public:
  // Opens options.uhidPath; throws with the reason when it is missing or not writable.
  explicit UhidPrinter(const Options& options);
  // Serves an open uhid node (or anything that keeps its event boundaries); takes fd over.
  UhidPrinter(int uhidFd, const Options& options);

  VirtualPrinter& Printer() { return bridge_.Printer(); }
  // The device was destroyed: the unplug fault, or the node went away.
  bool IsGone() const { return bridge_.IsGone(); }

 private:
  DeviceBridge bridge_;
};

}  // namespace quillon::sim
