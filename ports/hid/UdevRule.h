#pragma once
// The udev rule that lets the person at the seat, and group plugdev, open the printer's hidraw node.
#include <cstdint>
#include <string>

namespace quillon {

// One rule line for the printer with these USB IDs (upper-case, four hex digits each, as the
// kernel names HID devices), ending in a line break.
std::string HidrawUdevRule(std::uint16_t vid, std::uint16_t pid);

}  // namespace quillon
