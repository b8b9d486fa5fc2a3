#pragma once
// Line settings through the serial driver's DCB record. Kept apart from the port so the
// mapping can be checked without a device.
#include "ports/VirtualPort.h"
// windows.h after our headers: its macros (WM_USER, PARITY_NONE, ...) reuse our names.
#include <windows.h>
// winbase.h names the parity bits of COMMPROP PARITY_NONE to PARITY_SPACE, with other values
// than our codes; nothing here needs those bits, and our codes must keep their meaning.
#undef PARITY_NONE
#undef PARITY_ODD
#undef PARITY_EVEN
#undef PARITY_MARK
#undef PARITY_SPACE

namespace quillon::serial_line {

// What the record holds, in our terms.
LineSettings FromDcb(const DCB& dcb);
// Lays the settings onto a record read from the device; fields we do not name keep its values.
void ToDcb(const LineSettings& settings, DCB& dcb);

// Both return 0 on success, or the system's error code of the failed call.
DWORD Get(HANDLE comm, LineSettings& settings);
DWORD Set(HANDLE comm, const LineSettings& settings);

}  // namespace quillon::serial_line
