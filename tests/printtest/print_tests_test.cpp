/*
 * Runs the print test and console functions over real link objects and checks three things
 * together: the returned SendResult, the bytes at the far end, and what the user sees in messages
 * or the history box. Most cases use the serial link on a pty, whose other end the test reads. Two
 * cases use a device link instead, where a port held by another thread and a shortened write can
 * be produced. The desk is shared through DesktopLinkHolder, so tests reset it before and after
 * use.
 */
#include <gtest/gtest.h>

#include <future>

#include "base/Clock.h"
#include "printtest/PrintTests.h"
#include "tests/protocol/DeviceLink.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/Pty.h"
#include "tests/support/RecordingUi.h"

namespace quillon::printtest {
namespace {

// Built from the range, not from a C string, so zero bytes sent to the printer are kept.
std::string AsText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The serial link on a pty whose far end the test reads: every byte sent, exactly.
class PrintTestsTest : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  // The path is set after the reset, so that the link under test is the one that points at this
  // test's pty.
  void SetUp() override {
    ResetDesk();
    Desk().SetSerialPath(pty.SlavePath());
  }
  void TearDown() override { ResetDesk(); }

  // Takes the bytes out of the pty, so a later call returns only what was sent since. An empty
  // result means nothing was sent.
  std::string Sent() { return AsText(pty.ReadAvailable(300, 50)); }

  test::RecordingUi ui;
  test::RecordingLogBox history;
  clock::ScopedScale scale{0.1};
  test::PtyPair pty;
};

TEST_F(PrintTestsTest, StartAndStopSendTheTestCommands) {
  // The interval is a zero-based choice, not minutes: 0 sends 1, 59 sends 60, and -1 (nothing
  // chosen) or 60 is refused with a message. Stopping a production test sends 0 and ignores the
  // interval, while the self-test ignores it on start.
  const struct {
    const char* what;
    bool start;
    TestKind kind;
    int interval;
    SendResult result;
    const char* sent;
    std::vector<std::string> messages;
  } cases[] = {
      {"self-test, whatever the interval", true, TestKind::SelfTest, 7, SendResult::Sent, "+SELFTEST\r\n", {}},
      {"self-test has nothing to stop", false, TestKind::SelfTest, 7, SendResult::Skipped, "", {}},
      {"interval 1", true, TestKind::Production, 0, SendResult::Sent, "+AUTO TEST:1\r\n", {}},
      {"interval 60", true, TestKind::Production, 59, SendResult::Sent, "+AUTO TEST:60\r\n", {}},
      {"no interval", true, TestKind::Production, -1, SendResult::BadInterval, "", {kIntervalMessage}},
      {"beyond 60", true, TestKind::Production, 60, SendResult::BadInterval, "", {kIntervalMessage}},
      {"stop", false, TestKind::Production, -1, SendResult::Sent, "+AUTO TEST:0\r\n", {}},
  };
  for (const auto& c : cases) {
    // Messages pile up in the recorder, so they are cleared to let each row compare its own.
    ui.Clear();
    const SendResult result = c.start ? StartTest(Desk(), c.kind, c.interval) : StopTest(Desk(), c.kind);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(Sent(), c.sent) << c.what;
    EXPECT_EQ(ui.Messages(), c.messages) << c.what;
  }
}

TEST_F(PrintTestsTest, ConsoleTextIsSentAsTypedWithOrWithoutCrLf) {
  EXPECT_EQ(SendConsoleText(Desk(), "+TIME?", true, &history), SendResult::Sent);
  EXPECT_EQ(Sent(), "+TIME?\r\n");
  EXPECT_EQ(SendConsoleText(Desk(), "+TIME?", false, &history), SendResult::Sent);
  EXPECT_EQ(Sent(), "+TIME?");
  // The history ends both entries with CR LF, even the one that was sent without it.
  EXPECT_EQ(history.Text(), "+TIME?\r\n+TIME?\r\n");
}

TEST_F(PrintTestsTest, ConsoleTextBeyondTheOldBufferIsSentWhole) {
  std::string text(5000, 'a');
  // A repeating alphabet instead of one letter, so that a lost or misplaced stretch of text
  // changes the result.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  // Read while it is written: a pty holds only so much.
  auto reader = std::async(std::launch::async, [this] { return AsText(pty.ReadAvailable(2000, 200)); });
  // The reader has to be running already, or the write could fill the pty and wait for someone to
  // empty it.
  EXPECT_EQ(SendConsoleText(Desk(), text, true, &history), SendResult::Sent);
  EXPECT_EQ(reader.get(), text + "\r\n");
  EXPECT_EQ(history.Text(), text + "\r\n");
}

TEST_F(PrintTestsTest, ConsoleHexSendsTheBytesOrNothing) {
  EXPECT_EQ(SendConsoleHex(Desk(), "1f 4c 00", &history), SendResult::Sent);
  // The length is given because the last byte is zero and would otherwise end the string early.
  EXPECT_EQ(Sent(), std::string("\x1f\x4c\x00", 3));
  EXPECT_EQ(history.Text(), "1f 4c 00\r\n");

  history.Clear();
  // The valid "1f" is not sent either: one bad byte refuses the whole input, shows a message and
  // leaves the history untouched.
  EXPECT_EQ(SendConsoleHex(Desk(), "1f zz", &history), SendResult::BadHex);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Not a hexadecimal byte: \"zz\""});
  EXPECT_EQ(history.Text(), "");

  // Empty input is not an error. It counts as sent, puts nothing on the wire and adds a bare line
  // end to the history.
  EXPECT_EQ(SendConsoleHex(Desk(), "", &history), SendResult::Sent);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(history.Text(), "\r\n");
}

TEST_F(PrintTestsTest, NoPortChosenSendsNothing) {
  Desk().SetSerialPath("");
  EXPECT_EQ(SendConsoleText(Desk(), "x", false, &history), SendResult::NotOpened);
  EXPECT_EQ(StartTest(Desk(), TestKind::SelfTest, -1), SendResult::NotOpened);
  // Both calls show the message, one each, and the refused text is not added to the history.
  EXPECT_EQ(ui.Messages(), (std::vector<std::string>(2, "Please set COM port first！")));
  EXPECT_EQ(history.Text(), "");
}

class PrintTestsOnDeviceLink : public ::testing::Test, public test::DesktopLinkHolder {};

// The device link opens without the lock, so another holder shows up in the send itself.
TEST_F(PrintTestsOnDeviceLink, BusyPortShowsTheMessageAndSendsNothing) {
  ResetDesk();
  test::RecordingUi ui;
  clock::ScopedScale scale(0.1);
  test::DeviceLink link(*this);
  // The first promise tells the test that the lock is taken; the second tells the holder to let
  // go. Without the first, the sends could run before the port was busy.
  std::promise<void> held, done;
  auto holder = std::async(std::launch::async, [&] {
    PortLock lock(Desk());
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();
  // Choice 4 is a valid interval, so the result can only come from the held lock and not from the
  // interval check.
  const SendResult start = StartTest(Desk(), TestKind::Production, 4);
  const SendResult stop = StopTest(Desk(), TestKind::Production);
  const SendResult hex = SendConsoleHex(Desk(), "1f", nullptr);
  done.set_value();
  // Waits for the holder thread to finish, since it uses the promises and the desk by reference.
  holder.get();
  EXPECT_EQ(start, SendResult::Busy);
  EXPECT_EQ(stop, SendResult::Busy);
  EXPECT_EQ(hex, SendResult::Busy);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>(3, kBusyMessage));
  EXPECT_EQ(link.PeerRead(), "");
  ResetDesk();
}

TEST_F(PrintTestsOnDeviceLink, ShortHexWriteIsReportedInTheHistory) {
  ResetDesk();
  test::RecordingUi ui;
  test::RecordingLogBox history;
  test::DeviceLink link(*this);
  // The port accepts 2 of the 3 bytes, so the send is cut short. The history then gets the error
  // line in place of the typed hex.
  link.Port().writeLimit = 2;
  EXPECT_EQ(SendConsoleHex(Desk(), "1f 4c 00", &history), SendResult::ShortWrite);
  EXPECT_EQ(history.Text(), "Send Error!\r\n");
  ResetDesk();
}

}  // namespace
}  // namespace quillon::printtest
