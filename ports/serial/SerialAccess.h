#pragma once
// What to do about a serial port the system would not open for this account.
#include <cstdint>
#include <string>

namespace quillon {

// For the system's error code of a failed open: the fix when the account lacks permission
// (starting with a space, to follow the reason), otherwise empty.
std::string SerialPermissionHint(std::uint32_t openError);

}  // namespace quillon
