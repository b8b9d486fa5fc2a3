#pragma once
// The udev rule that lets the person at the seat open the printer's hidraw node.
#include <cstdint>
#include <string>

namespace quillon {

// One rule line for the printer with these USB IDs (lower-case, four hex digits each, as udev
// writes them), ending in a line break.
std::string HidrawUdevRule(std::uint16_t vid, std::uint16_t pid);

}  // namespace quillon
