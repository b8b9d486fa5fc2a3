// The open codes (parity, stop bits, flow control) laid onto the device's line settings: the
// same table whichever system call takes the settings to the driver.
#include "ports/serial/SerialPort.h"

namespace quillon {

// Reads the device's present settings, changes what the codes name and writes the record back
// once, so the fields not named here survive. Needs an open port; a failed read or write throws
// CSerialException.
void CSerialPort::ApplyLine(std::uint32_t baud, Parity parity, std::uint8_t dataBits, StopBits stopBits,
                            FlowControl flow) {
  LineSettings dcb;
  GetLineSettings(dcb);
  dcb.BaudRate = baud;
  // A code outside the range leaves the parity the device already has; the stop bits below follow
  // the same rule.
  if (parity >= PARITY_NONE && parity <= PARITY_SPACE) dcb.Parity = parity;
  dcb.ByteSize = dataBits;
  if (stopBits >= STOPBITS_ONE && stopBits <= STOPBITS_TWO) dcb.StopBits = stopBits;
  dcb.DsrSensitivity = false;
  switch (flow) {
    case FLOW_NONE: dcb.OutxCtsFlow = dcb.OutxDsrFlow = dcb.OutX = dcb.InX = false; break;
    case FLOW_CTS_RTS:
      dcb.OutxCtsFlow = true, dcb.OutxDsrFlow = false, dcb.RtsHandshake = true, dcb.OutX = dcb.InX = false;
      break;
    case FLOW_CTS_DTR:
      dcb.OutxCtsFlow = true, dcb.OutxDsrFlow = false, dcb.DtrHandshake = true, dcb.OutX = dcb.InX = false;
      break;
    // On Linux only OutxCtsFlow switches hardware flow on, so both DSR variants run there without
    // it.
    case FLOW_DSR_RTS:
      dcb.OutxCtsFlow = false, dcb.OutxDsrFlow = true, dcb.RtsHandshake = true, dcb.OutX = dcb.InX = false;
      break;
    case FLOW_DSR_DTR:
      dcb.OutxCtsFlow = false, dcb.OutxDsrFlow = true, dcb.DtrHandshake = true, dcb.OutX = dcb.InX = false;
      break;
    case FLOW_XON_XOFF:
      dcb.OutxCtsFlow = dcb.OutxDsrFlow = false;
      dcb.OutX = dcb.InX = true;
      dcb.XonChar = 0x11, dcb.XoffChar = 0x13, dcb.XonLim = 100, dcb.XoffLim = 100;
      break;
    // An unknown code keeps the flow control just read from the device.
    default: break;
  }
  SetLineSettings(dcb);
}

}  // namespace quillon
