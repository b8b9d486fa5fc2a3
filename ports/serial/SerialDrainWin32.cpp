#include "ports/serial/SerialPort.h"
// After our headers: windows.h defines macros with some of our names.
#include <windows.h>

namespace quillon {

// On a COM port this returns once the driver has sent everything written.
void CSerialPort::DrainOutput() { ::FlushFileBuffers(m_hComm); }

}  // namespace quillon
