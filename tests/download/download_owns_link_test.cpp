// While a download runs, its worker is the link's only user: everyone else is refused with a
// message and nothing of theirs reaches the printer. And a finished job never frees the slot
// of a newer one.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "base/Clock.h"
#include "base/LogLine.h"
#include "download/DownloadJob.h"
#include "ports/PortTexts.h"
#include "ports/VirtualPort.h"
#include "printtest/PrintTests.h"
#include "protocol/FactoryReset.h"
#include "protocol/ParamTransaction.h"
#include "protocol/ParamValues.h"
#include "tests/download/PtyResponder.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/Pty.h"
#include "tests/support/RecordingUi.h"

namespace quillon::test {
namespace {

using printtest::SendResult;

ImageBytes Image(std::size_t length) { return std::make_shared<std::vector<std::uint8_t>>(length, 0x5A); }

class DownloadOwnsLink : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  void SetUp() override {
    ResetDesk();
    Desk().Select(PORT_COMM);
    Desk().SetSerialPath(pty.SlavePath());
    // Opened by this thread first, so that the job finds it open and the checks below see
    // the link as the user left it.
    ASSERT_TRUE(Desk().Open());
    openedPort = Desk().Port();
    ui.Clear();
  }
  void TearDown() override {
    RequestCancel(Desk());
    EXPECT_TRUE(WaitForDownloadsToEnd(10000));
    ResetDesk();
  }

  // A firmware job that waits in its start phase for a printer that never asks: it holds
  // the link until cancelled (twenty reads of 2 s, at a tenth of real time).
  DownloadId StartWaitingJob(std::promise<void>* ended = nullptr) {
    DownloadJob job;
    job.link = &Desk();
    job.image = Image(100);
    job.expectedBlocks = ExpectedBlockCount(100);
    if (ended) job.onDone = [ended](const DownloadOutcome&) { ended->set_value(); };
    return StartDownload(DownloadKind::Firmware, std::move(job));
  }

  clock::ScopedScale scale{0.1};
  RecordingUi ui;
  PtyPair pty;
  RecordingLogBox pageLog;
  CVirtualPort* openedPort = nullptr;
};

TEST_F(DownloadOwnsLink, EveryOtherUserIsRefusedAndNothingReachesThePrinter) {
  PtyResponder printer(pty.MasterFd(), true);
  FixedParamSource page(ParamValues{}, &pageLog);
  ASSERT_NE(StartWaitingJob(), 0u);

  struct User {
    const char* name;
    std::function<bool()> goesThrough;
  };
  const User users[] = {
      {"Set", [&] { return OnSetClicked(Desk(), page); }},
      {"Set Default", [&] { return FactoryReset(Desk(), page) != ResetResult::NotDone; }},
      {"self-test",
       [this] { return printtest::StartTest(Desk(), printtest::TestKind::SelfTest, -1) != SendResult::NotOpened; }},
      {"aging test",
       [this] { return printtest::StartTest(Desk(), printtest::TestKind::Production, 4) != SendResult::NotOpened; }},
      {"aging stop",
       [this] { return printtest::StopTest(Desk(), printtest::TestKind::Production) != SendResult::NotOpened; }},
      {"console text",
       [this] { return printtest::SendConsoleText(Desk(), "hello", true, nullptr) != SendResult::NotOpened; }},
      {"console hex",
       [this] { return printtest::SendConsoleHex(Desk(), "1f 4c 00", nullptr) != SendResult::NotOpened; }},
      {"Open", [this] { return Desk().Open(); }},
      {"Close", [this] { return Desk().Close(); }},
      {"link choice", [this] { return Desk().Select(PORT_USB); }},
  };
  for (const User& user : users) {
    SCOPED_TRACE(user.name);
    ui.Clear();
    EXPECT_FALSE(user.goesThrough());
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{texts::kLinkInUse});
    EXPECT_TRUE(ui.MainMessages().empty());  // no "closed" or "opened" for the window either
  }
  // The lock is refused at once too, and a second download with its own message.
  EXPECT_FALSE(PortLock(Desk()).Owned());
  ui.Clear();
  EXPECT_EQ(StartWaitingJob(), 0u);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{kDownloadBusyMessage});

  // Every refusal above came while the job still held the link.
  ASSERT_TRUE(IsDownloadRunning(Desk()));
  EXPECT_TRUE(pageLog.Lines().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(printer.Commands().empty());
  EXPECT_TRUE(printer.Stray().empty());

  // The link is as the user left it: same kind, same port, still open.
  RequestCancel(Desk());
  ASSERT_TRUE(WaitForDownloadsToEnd(10000));
  EXPECT_EQ(Desk().Kind(), PORT_COMM);
  EXPECT_EQ(Desk().Port(), static_cast<CVirtualPort*>(openedPort));
  EXPECT_TRUE(openedPort->IsOpen());
}

TEST_F(DownloadOwnsLink, OnceTheJobHasEndedTheLinkIsEveryonesAgain) {
  PtyResponder printer(pty.MasterFd(), true);
  std::promise<void> ended;
  ASSERT_NE(StartWaitingJob(&ended), 0u);
  EXPECT_TRUE(Desk().Ownership().Claimed());
  RequestCancel(Desk());
  ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Given back before the done callback, not when the worker thread gets round to ending.
  EXPECT_FALSE(Desk().Ownership().Claimed());
  EXPECT_TRUE(Desk().Ownership().UsableHere());

  ui.Clear();
  EXPECT_EQ(printtest::StartTest(Desk(), printtest::TestKind::SelfTest, -1), SendResult::Sent);
  EXPECT_TRUE(ui.Messages().empty());
  for (int i = 0; i < 100 && printer.Commands().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(printer.Commands(), std::vector<std::string>{"+SELFTEST"});
}

TEST_F(DownloadOwnsLink, AnEndedJobLeavesTheSlotAndLinkOfTheJobItsEndStarted) {
  PtyResponder printer(pty.MasterFd(), true);
  std::promise<DownloadId> next;
  DownloadJob first;
  first.link = &Desk();
  first.image = Image(10);
  first.expectedBlocks = ExpectedBlockCount(10);
  // As the upgrade page may: the end of one download starts the next at once, from the
  // first job's own thread, before that thread has finished.
  first.onDone = [this, &next](const DownloadOutcome&) { next.set_value(StartWaitingJob()); };
  const DownloadId firstId = StartDownload(DownloadKind::Firmware, std::move(first));
  ASSERT_NE(firstId, 0u);
  RequestCancel(Desk());

  auto second = next.get_future();
  ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const DownloadId secondId = second.get();
  ASSERT_NE(secondId, 0u);
  ASSERT_TRUE(WaitForDownloadToEnd(firstId, 10000));

  EXPECT_TRUE(IsDownloadRunning(Desk()));
  EXPECT_TRUE(Desk().Ownership().Claimed());
  EXPECT_FALSE(Desk().Ownership().UsableHere());
  ui.Clear();
  EXPECT_EQ(StartWaitingJob(), 0u);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{kDownloadBusyMessage});
  EXPECT_FALSE(WaitForDownloadToEnd(secondId, 0));
}

// The diagnostic log is appended to from workers while the window that owns it goes away:
// taking the box out of g_pLogBox must wait for an append under way, so the box can go next.
TEST(DiagnosticLogSlot, ReplacingTheBoxWaitsForAnAppendUnderWay) {
  class SlowBox : public LogBox {
   public:
    void AppendText(const std::string&) override {
      entered.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      finished = true;
    }
    std::promise<void> entered;
    std::atomic<bool> finished{false};
  };
  auto box = std::make_unique<SlowBox>();
  g_pLogBox = box.get();
  auto entered = box->entered.get_future();
  std::thread worker([] { AppendLogLine("download packet No:1"); });
  entered.wait();
  g_pLogBox = nullptr;
  EXPECT_TRUE(box->finished);
  box.reset();
  worker.join();
  AppendLogLine("after the window");  // goes nowhere, harmlessly
}

}  // namespace
}  // namespace quillon::test
