/*
 * Checks how an OK reply is recognised on a serial line and on a device link, and which log each
 * trace line lands in. Serial cases run over a pty pair and device cases over a socket pair, with
 * the test playing the printer by hand. The reply is written before the reading call, so what
 * counts is how many bytes are read and where OK falls among them.
 */
#include <gtest/gtest.h>

#include "base/Clock.h"
#include "ports/serial/SerialPort.h"
#include "protocol/Acks.h"
#include "tests/protocol/DeviceLink.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/Pty.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

class AckTest : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  void SetUp() override { ResetDesk(); }
  void TearDown() override { ResetDesk(); }

  test::RecordingUi ui;
  test::RecordingLogBox pageLog;
  // Waits last a tenth of their real length, which keeps the silent cases short.
  clock::ScopedScale scale{0.1};
};

// The reply is waiting on the line before the read starts, as a quick printer's would be.
TEST_F(AckTest, SerialReplyCountsWhenItHoldsOkWithinTheBytesRead) {
  const struct {
    const char* what;
    std::string reply;
    AckStep step;
    int count;
    bool ok;
  } cases[] = {
      {"OK CR LF", "OK\r\n", AckStep::SetTime, 4, true},
      {"OK among other text", "xOKy", AckStep::DeviceName, 4, true},
      {"lower case", "ok\r\n", AckStep::DeviceName, 4, false},
      {"O and K apart", "O K\r\n", AckStep::Pin, 4, false},
      {"OK beyond the 4 bytes read", "ERROR OK\r\n", AckStep::AutoBind, 4, false},
      {"OK within the 10 bytes of the baud step", "ERROR OK\r\n", AckStep::ChangeBaud, 10, true},
      {"OK after a zero byte", std::string("\0OK\r", 4), AckStep::SetTime, 4, false},
      {"silence", "", AckStep::ChangeBaud, 0, false},
  };
  // "ERROR OK" with CR LF is ten bytes: a 4-byte read ends at "ERRO", while the 10-byte read of
  // the baud step reaches the OK. The zero-byte case reads its 4 bytes but fails, because the
  // search stops at the zero as in a C string.
  for (const auto& c : cases) {
    test::PtyPair pty;
    Desk().SetSerialPath(pty.SlavePath());
    ASSERT_TRUE(Desk().Open());
    pty.WriteBytes(c.reply);
    const SerialAck ack = ReadSerialAck(*Desk().SerialPort(), c.step, &pageLog);
    EXPECT_EQ(ack.count, c.count) << c.what;
    EXPECT_EQ(ack.ok, c.ok) << c.what;
    Desk().Close();
  }
}

TEST_F(AckTest, SerialTraceLinesGoWhereEachStepSendsThem) {
  test::PtyPair pty;
  Desk().SetSerialPath(pty.SlavePath());
  ASSERT_TRUE(Desk().Open());

  pty.WriteBytes("OK\r\n");
  ReadSerialAck(*Desk().SerialPort(), AckStep::SetTime, &pageLog);
  EXPECT_NE(ui.diagLog.Text().find("try to read ack='OK'\r\nRead from COMM:OK\r\n\r\n"), std::string::npos);
  EXPECT_EQ(pageLog.Text(), "");

  ui.diagLog.Clear();
  // The PIN step splits its trace: the announcement goes to the page log and the bytes read to the
  // diagnostic log.
  pty.WriteBytes("OK\r\n");
  ReadSerialAck(*Desk().SerialPort(), AckStep::Pin, &pageLog);
  EXPECT_EQ(pageLog.Text(), "try to read ack='OK'\r\n");
  EXPECT_EQ(ui.diagLog.Text(), "Read from COMM:OK\r\n\r\n");

  ui.diagLog.Clear();
  pageLog.Clear();
  pty.WriteBytes("OK\r\n");
  EXPECT_TRUE(ReadSerialAck(*Desk().SerialPort(), AckStep::AutoBind, &pageLog).ok);
  EXPECT_EQ(ui.diagLog.Text(), "");
  EXPECT_EQ(pageLog.Text(), "");
}

TEST_F(AckTest, DeviceReadsRepeatOverTheSameBuffer) {
  const struct {
    const char* what;
    std::string reply;
    bool ok;
    bool readFailedLine;
  } cases[] = {
      {"OK at once", "OK\r\n", true, false},
      {"4 bytes of other text, then OK", "abcdOK", true, false},
      {"OK spread over two reads", "xxxOK", false, true},
      {"ten reads without OK", std::string(40, 'z') + "OK", false, false},
      {"silence", "", false, true},
  };
  // Each read lands at the start of the same buffer. "abcd" then "OK" leaves "OKcd", which passes;
  // "xxxO" then "K" leaves "KxxO", which does not, and the next read finds nothing. Forty z's use
  // up ten reads of 4 bytes, so the OK behind them is not read and no read has failed.
  for (const auto& c : cases) {
    test::DeviceLink link(*this);
    pageLog.Clear();
    link.PeerWrite(c.reply);
    EXPECT_EQ(ReadDeviceAck(link.Port(), &pageLog), c.ok) << c.what;
    EXPECT_EQ(pageLog.Text(), c.readFailedLine ? "Read Device failed!\r\n" : "") << c.what;
    // This frees the port that link still points to, so link.Port() must not be used after it.
    ResetDesk();
  }
}

}  // namespace
}  // namespace quillon
