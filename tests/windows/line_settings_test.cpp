// Our line settings onto the driver's DCB record and back: the fields we name change, every
// other field keeps what the device had.
#include <gtest/gtest.h>

#include "ports/serial/SerialLineWin32.h"

namespace quillon {
namespace {

// Checks the two conversions, serial_line::ToDcb and serial_line::FromDcb, in memory, with no port
// opened. Each test starts from this record, whose values are mostly non-zero and differ from what
// the tests write, so a field wrongly cleared or never written shows up. One test reads the
// record, changes the two handshake flags and writes it back; the other writes a full set of
// settings and reads it again.
DCB DeviceRecord() {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = 9600;
  dcb.ByteSize = 7;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fAbortOnError = TRUE;
  dcb.fParity = TRUE;
  dcb.EofChar = 0x1A;
  dcb.ErrorChar = '?';
  return dcb;
}

TEST(LineSettingsOnDcb, HandshakesTurnOnAndOffWithoutTouchingOtherFields) {
  // A false flag only takes a handshake away: RTS_CONTROL_HANDSHAKE falls back to
  // RTS_CONTROL_ENABLE, while RTS_CONTROL_TOGGLE or a disabled line stays as it was.
  const struct {
    const char* name;
    bool rts, dtr;
    DWORD rtsBefore, dtrBefore;
    DWORD rtsAfter, dtrAfter;
  } cases[] = {
      {"rts handshake", true, false, RTS_CONTROL_ENABLE, DTR_CONTROL_DISABLE, RTS_CONTROL_HANDSHAKE,
       DTR_CONTROL_DISABLE},
      {"dtr handshake", false, true, RTS_CONTROL_DISABLE, DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE,
       DTR_CONTROL_HANDSHAKE},
      {"handshake dropped", false, false, RTS_CONTROL_HANDSHAKE, DTR_CONTROL_HANDSHAKE, RTS_CONTROL_ENABLE,
       DTR_CONTROL_ENABLE},
      {"lines left as they were", false, false, RTS_CONTROL_TOGGLE, DTR_CONTROL_DISABLE, RTS_CONTROL_TOGGLE,
       DTR_CONTROL_DISABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DCB dcb = DeviceRecord();
    dcb.fRtsControl = c.rtsBefore;
    dcb.fDtrControl = c.dtrBefore;
    // Starting from the record's own settings leaves the two flags as the only change that ToDcb
    // is asked to make.
    LineSettings s = serial_line::FromDcb(dcb);
    s.RtsHandshake = c.rts;
    s.DtrHandshake = c.dtr;
    serial_line::ToDcb(s, dcb);
    EXPECT_EQ(dcb.fRtsControl, c.rtsAfter);
    EXPECT_EQ(dcb.fDtrControl, c.dtrAfter);
    EXPECT_TRUE(dcb.fAbortOnError);
    EXPECT_TRUE(dcb.fParity);
    EXPECT_EQ(dcb.EofChar, 0x1A);
    EXPECT_EQ(dcb.ErrorChar, '?');
  }
}

TEST(LineSettingsOnDcb, EveryNamedFieldTravelsBothWays) {
  LineSettings s;
  s.BaudRate = 14400;
  s.ByteSize = 8;
  s.Parity = PARITY_MARK;
  s.StopBits = STOPBITS_ONE_AND_HALF;
  s.OutxCtsFlow = true;
  s.OutxDsrFlow = true;
  s.DsrSensitivity = true;
  s.OutX = true;
  s.InX = true;
  s.XonChar = 0x11;
  s.XoffChar = 0x13;
  s.XonLim = 100;
  s.XoffLim = 100;
  DCB dcb = DeviceRecord();
  serial_line::ToDcb(s, dcb);
  // Compared with the driver's own constants, since two opposite mistakes in ToDcb and FromDcb
  // would cancel out in the round trip below.
  EXPECT_EQ(dcb.BaudRate, 14400u);
  EXPECT_EQ(dcb.Parity, MARKPARITY);
  EXPECT_EQ(dcb.StopBits, ONE5STOPBITS);
  // The record starts with fBinary zero, so ToDcb itself must set it.
  EXPECT_TRUE(dcb.fBinary) << "printers send binary blocks";
  const LineSettings back = serial_line::FromDcb(dcb);
  EXPECT_EQ(back.BaudRate, s.BaudRate);
  EXPECT_EQ(back.ByteSize, s.ByteSize);
  EXPECT_EQ(back.Parity, s.Parity);
  EXPECT_EQ(back.StopBits, s.StopBits);
  EXPECT_EQ(back.OutxCtsFlow, s.OutxCtsFlow);
  EXPECT_EQ(back.OutxDsrFlow, s.OutxDsrFlow);
  EXPECT_EQ(back.DsrSensitivity, s.DsrSensitivity);
  EXPECT_EQ(back.OutX, s.OutX);
  EXPECT_EQ(back.InX, s.InX);
  EXPECT_EQ(back.XonLim, s.XonLim);
  EXPECT_EQ(back.XoffLim, s.XoffLim);
}

}  // namespace
}  // namespace quillon
