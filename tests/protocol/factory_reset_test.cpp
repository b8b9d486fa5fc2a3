/*
 * Runs the factory reset against a virtual printer and checks what the user, the page, the link
 * and the printer each end up with. On a serial link an OK moves the page and the link to 115200,
 * and the link is closed and opened again to follow the printer. Failures and device links leave
 * the rate as it was. Each path that opens the link must also give its lock back, which is asked
 * from a second thread.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "printtest/PrintTests.h"
#include "protocol/FactoryReset.h"
#include "protocol/ParamValues.h"
#include "tests/protocol/PrinterFixture.h"
#include "tests/support/DesktopLinkHolder.h"

namespace quillon {
namespace {

class FactoryResetTest : public test::PrinterFixture {};

// Sets the baud text alone and leaves the other values at their defaults.
ParamValues PageAt(const char* baudText) {
  ParamValues v;
  v.baudText = baudText;
  return v;
}

TEST_F(FactoryResetTest, SerialSuccessMovesEverythingTo115200AndReopens) {
  auto& printer = SerialPrinter(9600);
  FixedParamSource page(PageAt("9600"), &pageLog);

  EXPECT_EQ(FactoryReset(Desk(), page), ResetResult::Done);

  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"RESET success"});
  EXPECT_EQ(page.values.baudText, "115200") << "the page's baud list follows";
  EXPECT_EQ(Desk().Baud(), 115200u);
  const auto messages = ui.MainMessages();
  // Collects the messages that come after the baud change. The new rate has to be announced before
  // the link closes and opens, and these two must be the only ones to follow.
  std::vector<int> afterBaud;
  bool seen = false;
  for (const auto& m : messages) {
    if (seen) afterBaud.push_back(m.id);
    if (m.id == WM_BAUD_CHANGED) {
      EXPECT_TRUE(m.posted);
      EXPECT_EQ(m.wParam, 115200u);
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(afterBaud, (std::vector<int>{WM_PORT_CLOSED, WM_PORT_OPENED}));
  EXPECT_TRUE(test::LockIsFree(Desk()));

  // The link really is at 115200 now: the printer understands what follows.
  EXPECT_EQ(printtest::SendConsoleText(Desk(), "+SELFTEST", true, nullptr), printtest::SendResult::Sent);
  EXPECT_TRUE(printer.WaitFor([](const sim::PrinterState& s) { return s.selftest_count == 1; }, 2000));
  const auto state = printer.State();
  EXPECT_EQ(state.baud_index, 5);
  EXPECT_EQ(state.garbled_bytes, 0u);
  EXPECT_EQ(state.commands, (std::vector<std::string>{"+RESET BLUETOOTH", "+SELFTEST"}));
}

TEST_F(FactoryResetTest, FailuresAndDeviceLinksLeaveTheRateAlone) {
  // The two kinds of link judge a reply differently. Serial needs an OK in it, while on a device
  // link a reply without OK still counts as done and only silence fails. Success on a device link
  // shows no message either.
  const struct {
    const char* what;
    bool device;
    sim::Faults faults;
    ResetResult result;
    std::vector<std::string> messages;
  } cases[] = {
      {"serial, reply without OK", false, {.noOk = true}, ResetResult::NotDone, {"RESET failed!"}},
      {"serial, silent", false, {.silent = true}, ResetResult::NotDone, {"Read Device ACK failed!"}},
      {"device, OK", true, {}, ResetResult::Done, {}},
      {"device, reply without OK", true, {.noOk = true}, ResetResult::Done, {}},
      {"device, silent", true, {.silent = true}, ResetResult::NotDone, {"Read Device ACK failed!"}},
  };
  for (const auto& c : cases) {
    auto& printer = c.device ? DevicePrinter(c.faults) : SerialPrinter(9600, c.faults);
    // The device cases do not set a rate, so the one in force is noted here instead of assumed.
    const std::uint32_t baudBefore = Desk().Baud();
    FixedParamSource page(PageAt("9600"), &pageLog);

    EXPECT_EQ(FactoryReset(Desk(), page), c.result) << c.what;

    EXPECT_EQ(ui.Messages(), c.messages) << c.what;
    EXPECT_EQ(page.values.baudText, "9600") << c.what;
    EXPECT_EQ(Desk().Baud(), baudBefore) << c.what;
    EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_OPENED}) << c.what << ": only the opening is heard of";
    // The command appears once, even after silence: a failed reset is not sent again.
    EXPECT_EQ(printer.State().commands, std::vector<std::string>{"+RESET BLUETOOTH"}) << c.what;
    EXPECT_TRUE(test::LockIsFree(Desk())) << c.what;
    // Clears the recorded messages and drops the printer, so that the exact comparisons above
    // start from nothing in the next case.
    NextCase();
  }
}

TEST_F(FactoryResetTest, PortExceptionIsReportedAndReleasesTheLock) {
  DevicePrinter();
  // The first write is the reset command itself, so the exception comes while the lock is held.
  device_->Port().throwAtWrite = 1;
  FixedParamSource page(PageAt("9600"), &pageLog);

  EXPECT_EQ(FactoryReset(Desk(), page), ResetResult::NotDone);

  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Serial port operates got exception!"});
  const auto messages = ui.MainMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().id, WM_PORT_ERROR);
  EXPECT_TRUE(messages.back().posted);
  EXPECT_TRUE(test::LockIsFree(Desk()));
}

TEST_F(FactoryResetTest, NoPortChosenShowsOnlyTheOpeningsMessage) {
  // Serial is selected but no port path was set, so the open fails before there is anything to
  // write to.
  Desk().Select(PORT_COMM);
  FixedParamSource page(PageAt("9600"), &pageLog);
  EXPECT_EQ(FactoryReset(Desk(), page), ResetResult::NotDone);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Please set COM port first！"});
}

TEST_F(FactoryResetTest, ResetTakenButLinkNotReopenedIsToldApart) {
  auto& printer = SerialPrinter(9600);
  // Another program takes the port the moment it is closed.
  int holder = -1;
  // Runs inside the close message, between the closing and the reopening. The check on holder
  // limits it to the first close, and LOCK_NB makes a lock that is still held fail at once instead
  // of hanging the test. An ASSERT in here leaves only the lambda, not the test.
  ui.onMainMessage = [&](int id) {
    if (id != WM_PORT_CLOSED || holder >= 0) return;
    holder = ::open(Desk().SerialPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  };
  FixedParamSource page(PageAt("9600"), &pageLog);

  // The printer has accepted the reset, so this must not be reported as NotDone: trying again at
  // 9600 would not reach it.
  EXPECT_EQ(FactoryReset(Desk(), page), ResetResult::ReopenFailed);

  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"RESET success"});
  // The new rate is kept although the reopening failed, so a later open will use the speed the
  // printer now has.
  EXPECT_EQ(Desk().Baud(), 115200u) << "the printer is at 115200 whatever the link did";
  EXPECT_EQ(printer.State().baud_index, 5);
  const auto messages = ui.MainMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().id, WM_PORT_ERROR);
  EXPECT_TRUE(messages.back().posted);
  EXPECT_TRUE(test::LockIsFree(Desk()));
  ::close(holder);
}

}  // namespace
}  // namespace quillon
