#pragma once
// Report lengths from a raw HID report descriptor: Linux hands out the descriptor, not the
// parsed capabilities, so the USB link works them out itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ports/hid/HidDevice.h"

namespace quillon {

// The longest input and output report, each counted with its report-ID byte (which is 0
// and still sent when the device numbers no reports). Nothing for a malformed descriptor.
std::optional<HidCaps> ParseReportLengths(const std::vector<std::uint8_t>& descriptor);

}  // namespace quillon
