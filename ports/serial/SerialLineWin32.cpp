/*
 * Maps line settings to and from the DCB, the record in which Windows keeps a COM port's
 * configuration. Get reads the record and converts it. Set reads it too, lays the settings over it
 * and writes it back, so that fields without a counterpart in LineSettings stay as the driver had
 * them.
 */
#include "ports/serial/SerialLineWin32.h"

namespace quillon::serial_line {

LineSettings FromDcb(const DCB& dcb) {
  LineSettings s;
  s.BaudRate = dcb.BaudRate;
  s.ByteSize = dcb.ByteSize;
  s.Parity = dcb.Parity;
  s.StopBits = dcb.StopBits;
  s.OutxCtsFlow = dcb.fOutxCtsFlow;
  s.OutxDsrFlow = dcb.fOutxDsrFlow;
  // Only handshaking is noted: a line that is enabled, disabled or toggled reads as false, and
  // ToDcb relies on the record itself to remember which.
  s.RtsHandshake = dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
  s.DtrHandshake = dcb.fDtrControl == DTR_CONTROL_HANDSHAKE;
  s.DsrSensitivity = dcb.fDsrSensitivity;
  s.OutX = dcb.fOutX;
  s.InX = dcb.fInX;
  s.XonChar = dcb.XonChar;
  s.XoffChar = dcb.XoffChar;
  s.XonLim = dcb.XonLim;
  s.XoffLim = dcb.XoffLim;
  return s;
}

void ToDcb(const LineSettings& s, DCB& dcb) {
  dcb.BaudRate = s.BaudRate;
  dcb.ByteSize = s.ByteSize;
  // The codes go in unconverted, so the numbers of Parity and StopBits must stay those the DCB
  // uses.
  dcb.Parity = static_cast<BYTE>(s.Parity);
  dcb.StopBits = static_cast<BYTE>(s.StopBits);
  dcb.fOutxCtsFlow = s.OutxCtsFlow;
  dcb.fOutxDsrFlow = s.OutxDsrFlow;
  // A line the settings no longer hand-shake goes back to being simply raised.
  if (s.RtsHandshake) dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  else if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) dcb.fRtsControl = RTS_CONTROL_ENABLE;
  // A DTR line that was disabled stays disabled when no handshake is asked for; only a former
  // handshake becomes enabled.
  if (s.DtrHandshake) dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
  else if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE) dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = s.DsrSensitivity;
  dcb.fOutX = s.OutX;
  dcb.fInX = s.InX;
  dcb.XonChar = s.XonChar;
  dcb.XoffChar = s.XoffChar;
  dcb.XonLim = s.XonLim;
  dcb.XoffLim = s.XoffLim;
  // Printers speak binary blocks: the driver must not look for an end-of-file byte.
  dcb.fBinary = TRUE;
}

DWORD Get(HANDLE comm, LineSettings& settings) {
  DCB dcb{};
  // Windows requires the record's size to be filled in before the call.
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(comm, &dcb)) return ::GetLastError();
  settings = FromDcb(dcb);
  return 0;
}

DWORD Set(HANDLE comm, const LineSettings& settings) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(comm, &dcb)) return ::GetLastError();
  ToDcb(settings, dcb);
  if (!::SetCommState(comm, &dcb)) return ::GetLastError();
  return 0;
}

}  // namespace quillon::serial_line
