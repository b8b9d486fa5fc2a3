#include <windows.h>

#include "ports/serial/SerialPort.h"

namespace quillon {

// On a COM port this returns once the driver has sent everything written.
void CSerialPort::DrainOutput() { ::FlushFileBuffers(m_hComm); }

}  // namespace quillon
