/*
 * Runs whole download jobs over a pty: the desktop link opens the slave end while a PtyResponder
 * plays the printer on the master end. Job() builds a job whose callback fulfils the promise in a
 * Done, StartDownload returns while the job is still running, and Await blocks until the outcome
 * arrives. After that the tests compare the outcome with what the printer received, the progress
 * positions, the log and the message boxes. Some tests call a job body directly instead, to check
 * its return value. The callback refers to the fixture and to the Done, so both have to outlive
 * the job.
 */
#include "download/DownloadJob.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <memory>

#include "base/Clock.h"
#include "download/BlockSender.h"
#include "ports/VirtualPort.h"
#include "ports/serial/SerialPort.h"
#include "tests/download/PtyResponder.h"
#include "tests/protocol/ControlChars.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/Pty.h"
#include "tests/support/RecordingUi.h"

namespace quillon::test {
namespace {

// Positions arrive while the test thread may be reading them, so the list is guarded by a mutex.
class RecordingBar : public ProgressBar {
 public:
  void SetRange(int, int) override {}
  void SetPos(int pos) override {
    std::function<void(int)> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      positions_.push_back(pos);
      // The hook is copied under the lock but called after it is released. A hook that calls
      // Positions() would otherwise lock the same mutex twice and deadlock.
      hook = onPos;
    }
    if (hook) hook(pos);
  }
  std::vector<int> Positions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return positions_;
  }
  std::function<void(int)> onPos;  // set before the job starts

 private:
  mutable std::mutex mutex_;
  std::vector<int> positions_;
};

// Bytes run 1, 14, 27 and so on, cut to eight bits. Length 0 gives an empty vector, not a null
// pointer.
ImageBytes Image(std::size_t length) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(length);
  for (std::size_t i = 0; i < length; ++i) (*bytes)[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return bytes;
}

// Collects the end of one job. The future is taken from the promise during construction, so the
// promise must stay declared before it.
struct Done {
  std::promise<DownloadOutcome> promise;
  std::future<DownloadOutcome> future = promise.get_future();
  std::atomic<int> calls{0};
  // Number of message boxes already shown when the callback ran, which lets a test check their
  // order.
  std::size_t messagesAtDone = 0;
};

class DownloadJobTest : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  // Only selects the port and its path. The link stays closed here, so opening it is left to the
  // job or the test.
  void SetUp() override {
    ResetDesk();
    Desk().Select(PORT_COMM);
    Desk().SetSerialPath(pty.SlavePath());
  }
  // A job that is still running uses ui, pty and bar, so it is cancelled and waited for before
  // those members are destroyed.
  void TearDown() override {
    RequestCancel(Desk());
    EXPECT_TRUE(WaitForDownloadsToEnd(10000));
    ResetDesk();
  }

  DownloadJob Job(ImageBytes image, Done& done) {
    DownloadJob job;
    job.link = &Desk();
    // Has to come before the move on the next line, which leaves image null and would make every
    // count that of an empty image.
    job.expectedBlocks = ExpectedBlockCount(image ? image->size() : 0);
    job.image = std::move(image);
    job.progress = bar;
    job.onDone = [this, &done](const DownloadOutcome& outcome) {
      // Stored before the promise is fulfilled, since the waiting test may read it as soon as the
      // future is ready.
      done.messagesAtDone = ui.Messages().size();
      // Only the first call sets the promise. A second set_value would throw, whereas the counter
      // lets the test report the extra call.
      if (++done.calls == 1) done.promise.set_value(outcome);
    };
    return job;
  }

  // get() takes the result out of the future, so call this once for each Done.
  static DownloadOutcome Await(Done& done) {
    EXPECT_EQ(done.future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return done.future.get();
  }

  bool Logged(const std::string& line) const {
    const auto lines = ui.diagLog.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Declared first and so destroyed last: the shortened waits stay in force while the other
  // members are torn down.
  clock::ScopedScale fast{0.01};
  RecordingUi ui;
  PtyPair pty;
  std::shared_ptr<RecordingBar> bar = std::make_shared<RecordingBar>();
};

struct SuccessCase {
  const char* name;
  DownloadKind kind;
  std::size_t length;
  std::string fileName;
  int logoIndex;
  // Expected command lines without their CR LF, which the responder strips. Firmware expects none,
  // as it is sent without an announcement.
  std::vector<std::string> commands;
  std::string successLine;
};

class JobSuccessTest : public DownloadJobTest, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(JobSuccessTest, AnnouncesSendsAndReportsSuccess) {
  const SuccessCase& c = GetParam();
  PtyResponder printer(pty.MasterFd(), false);
  Done done;
  auto image = Image(c.length);
  // A copy to compare with later, because the test gives up its own reference to the image.
  const std::vector<std::uint8_t> sent = *image;
  DownloadJob job = Job(image, done);
  job.langFileName = c.fileName;
  job.logoIndex = c.logoIndex;
  ASSERT_TRUE(StartDownload(c.kind, std::move(job)));
  image.reset();  // the job keeps its own reference

  const DownloadOutcome outcome = Await(done);
  EXPECT_EQ(outcome.end, DownloadEnd::Done) << ui.diagLog.Text();
  EXPECT_EQ(outcome.blocks, ExpectedBlockCount(c.length));
  EXPECT_EQ(outcome.message, c.successLine);
  EXPECT_TRUE(Logged(c.successLine));
  EXPECT_EQ(printer.Commands(), c.commands) << "stray: " << printer.Stray().size() << " log: " << ui.diagLog.Text();
  // The responder removes the zero fill and the marker before it acknowledges the EOT, so its data
  // is final once the job reports success.
  EXPECT_EQ(printer.Received(), sent);
  EXPECT_EQ(bar->Positions().back(), ExpectedBlockCount(c.length));
  EXPECT_TRUE(ui.Messages().empty());
}

// The font command carries the file name without its folder. The logo command carries the slot and
// the byte count, so slot 1 with 1500 bytes gives "1,1500", and an index of -1 is announced as
// slot 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JobSuccessTest,
    ::testing::Values(
        // Exact multiples of the block size and empty images succeed: the closing block counts.
        SuccessCase{"FontFromAnyFolder",
                    DownloadKind::LangPack,
                    1024,
                    "/tmp/packs/GB18030.bin",
                    0,
                    {"+DOWNLOAD FONT:GB18030.bin"},
                    "download OK! Transmit 1024 bytes."},
        SuccessCase{"EmptyFirmware", DownloadKind::Firmware, 0, "", 0, {}, "Bin file download OK! Transmit 0 bytes."},
        SuccessCase{"Firmware", DownloadKind::Firmware, 3000, "", 0, {}, "Bin file download OK! Transmit 3000 bytes."},
        SuccessCase{"LogoSecondSlot",
                    DownloadKind::Logo,
                    1500,
                    "",
                    1,
                    {"+DOWNLOAD LOGO:1,1500"},
                    "download OK! Transmit 1500 bytes."},
        SuccessCase{"LogoFirstSlot",
                    DownloadKind::Logo,
                    2048,
                    "",
                    0,
                    {"+DOWNLOAD LOGO:0,2048"},
                    "download OK! Transmit 2048 bytes."},
        SuccessCase{"LogoNoSlotChosen",
                    DownloadKind::Logo,
                    48,
                    "",
                    -1,
                    {"+DOWNLOAD LOGO:0,48"},
                    "download OK! Transmit 48 bytes."}),
    [](const auto& info) { return std::string(info.param.name); });

// A printer that is not receiving: the start phase gives up; the bar goes back to 0
// except for the firmware, whose bar stays where it was.
struct FailureCase {
  const char* name;
  DownloadKind kind;
  bool barReset;
};

class JobFailureTest : public DownloadJobTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(JobFailureTest, SilentPrinterEndsWithDownloadError) {
  PtyResponder printer(pty.MasterFd(), true);
  Done done;
  ASSERT_TRUE(StartDownload(GetParam().kind, Job(Image(10), done)));
  const DownloadOutcome outcome = Await(done);
  EXPECT_EQ(outcome.end, DownloadEnd::NoStart);
  EXPECT_EQ(outcome.message, "Download Error!");
  EXPECT_TRUE(Logged("Download Error!"));
  // Exactly one reset to 0 or no position at all. No block was acknowledged, so nothing else may
  // appear.
  EXPECT_EQ(bar->Positions(), GetParam().barReset ? std::vector<int>{0} : std::vector<int>{});
  EXPECT_EQ(done.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JobFailureTest,
                         ::testing::Values(FailureCase{"LangPack", DownloadKind::LangPack, true},
                                           FailureCase{"Firmware", DownloadKind::Firmware, false},
                                           FailureCase{"Logo", DownloadKind::Logo, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadJobTest, LinkThatCannotOpenShowsBothMessagesThenDone) {
  struct Case {
    // The job bodies are called directly on the test's thread, so their return value can be
    // checked along with the outcome.
    int (*body)(const DownloadJob&);
    const char* message;
  };
  const Case cases[] = {{DownloadLangPackThread, "Can not open IO Port，failed to upgrade!"},
                        {DownloadFirmwareThread, "Can not open IO Port，failed to upgrade!"},
                        {DownloadLogoThread, "Can not open IO Port，failed to Download logo!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each pass compares the complete list of messages, so those of the previous pass must go.
    ui.Clear();
    Desk().SetSerialPath("");  // no serial port chosen
    Done done;
    EXPECT_EQ(c.body(Job(Image(10), done)), -1);
    const DownloadOutcome outcome = Await(done);
    EXPECT_EQ(outcome.end, DownloadEnd::NotOpened);
    EXPECT_EQ(ui.Messages(), (std::vector<std::string>{"Please set COM port first！", c.message}));
    EXPECT_EQ(done.messagesAtDone, 2u);  // the done callback comes after the message box
  }
}

TEST_F(DownloadJobTest, LanguagePackNameWithControlCharacterIsRefusedBeforeTheLink) {
  PtyResponder printer(pty.MasterFd(), false);
  for (const auto& c : ControlChars()) {
    SCOPED_TRACE(c.name);
    ui.Clear();
    Done done;
    DownloadJob job = Job(Image(10), done);
    // The name travels inside the +DOWNLOAD FONT line. With a CR LF in it, that line would end
    // after "GB" and "+SELFTEST.bin" would reach the printer as the start of a command of its own.
    job.langFileName = "/tmp/packs/GB" + c.text + "+SELFTEST.bin";
    EXPECT_EQ(DownloadLangPackThread(job), -1);
    const DownloadOutcome outcome = Await(done);
    EXPECT_EQ(outcome.end, DownloadEnd::Refused);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_NE(ui.Messages()[0].find(std::string("Language pack file name \"GB") + c.escaped), std::string::npos)
        << ui.Messages()[0];
    EXPECT_EQ(outcome.message, ui.Messages()[0]);
    EXPECT_EQ(done.calls, 1);
  }
  EXPECT_TRUE(Desk().SerialPort() == nullptr || !Desk().SerialPort()->IsOpen()) << "the link was not even opened";
  EXPECT_TRUE(bar->Positions().empty());
  // Gives the responder, which polls every 5 ms, time to pick up any byte that was sent. Checking
  // at once could pass merely because nothing had been read yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(printer.Commands().empty());
  EXPECT_TRUE(printer.Stray().empty());
}

TEST_F(DownloadJobTest, PortFailureWhileAnnouncingEndsTheJob) {
  // A pty whose master is gone: the slave's writes fail as a pulled USB adapter's do.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  Desk().SetSerialPath(::ptsname(master));
  // The slave has to be opened while the master still exists. The job then finds the link already
  // open and fails on its first write.
  ASSERT_TRUE(Desk().Open());
  ::close(master);

  Done done;
  DownloadJob job = Job(Image(10), done);
  job.langFileName = "font.bin";
  ASSERT_TRUE(StartDownload(DownloadKind::LangPack, std::move(job)));
  const DownloadOutcome outcome = Await(done);
  // The sender closed the port whose write failed: the link is lost.
  EXPECT_EQ(outcome.end, DownloadEnd::LinkLost);
  EXPECT_EQ(outcome.message, "Download Error!");
  EXPECT_EQ(bar->Positions(), std::vector<int>{0});
  EXPECT_FALSE(Desk().Port()->IsOpen());
}

TEST_F(DownloadJobTest, SecondStartIsRefusedWhileOneRuns) {
  // A silent printer holds the first job in its start phase, so the second start surely meets a
  // running one.
  PtyResponder printer(pty.MasterFd(), true);
  Done first;
  Done second;
  ASSERT_TRUE(StartDownload(DownloadKind::Firmware, Job(Image(10), first)));
  EXPECT_TRUE(IsDownloadRunning(Desk()));
  DownloadJob other = Job(Image(10), second);
  other.langFileName = "second.bin";
  // Refusal shows up as false and a message box. The callback of the refused job is not called, as
  // second.calls confirms below.
  EXPECT_FALSE(StartDownload(DownloadKind::LangPack, std::move(other)));
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{kDownloadBusyMessage});

  Await(first);
  // The callback may run shortly before the job counts as ended, so Await alone is not enough for
  // the last check.
  EXPECT_TRUE(WaitForDownloadsToEnd(5000));
  EXPECT_EQ(second.calls, 0);
  EXPECT_TRUE(printer.Commands().empty());  // the refused job announced nothing
  EXPECT_FALSE(IsDownloadRunning(Desk()));
}

TEST_F(DownloadJobTest, CancelEndsAsFailedDownloadAfterThreeCans) {
  PtyResponder printer(pty.MasterFd(), false);
  // Raised while block 3 of 51 is being reported, so the printer must have accepted exactly three
  // blocks and seen no EOT.
  bar->onPos = [this](int pos) {
    if (pos == 3) RequestCancel(Desk());
  };
  Done done;
  ASSERT_TRUE(StartDownload(DownloadKind::Firmware, Job(Image(50 * 1024), done)));
  const DownloadOutcome outcome = Await(done);
  EXPECT_EQ(outcome.end, DownloadEnd::Cancelled);
  EXPECT_EQ(outcome.message, "Download Error!");
  EXPECT_EQ(printer.Blocks(), 3);
  EXPECT_FALSE(printer.EndAcknowledged());
  // Give the CANs time to cross the pty.
  for (int i = 0; i < 100 && printer.Stray().size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // CAN is neither a block start, an EOT nor a '+', so the responder files it under stray bytes.
  EXPECT_EQ(printer.Stray(), std::vector<std::uint8_t>(3, CAN));
}

// Has no clock scale, unlike DownloadJobTest, so the waits keep their real length.
class DownloadJobRealTime : public ::testing::Test, public test::DesktopLinkHolder {};

TEST_F(DownloadJobRealTime, TransferOverPtyAtRealTime) {
  RecordingUi ui;
  PtyPair pty;
  ResetDesk();
  Desk().SetSerialPath(pty.SlavePath());
  ASSERT_TRUE(Desk().Open());
  PtyResponder printer(pty.MasterFd(), false);
  const auto image = Image(2500);
  // Calls the sender without a job: 2500 bytes make two full blocks and a closing one with 452
  // bytes.
  EXPECT_EQ(SendBlocks(Desk(), image->data(), 2500, nullptr), 3);
  EXPECT_EQ(printer.Received(), *image);
  EXPECT_TRUE(printer.EndAcknowledged());
  // Resets the desktop link while the pty and the ui still exist.
  ResetDesk();
}

// The count is length / 1024 + 1 in whole numbers: 1024 gives 2, and 300000 gives 292 + 1 = 293.
TEST(ExpectedBlockCountTest, CountsTheClosingBlock) {
  EXPECT_EQ(ExpectedBlockCount(0), 1);
  EXPECT_EQ(ExpectedBlockCount(1), 1);
  EXPECT_EQ(ExpectedBlockCount(1023), 1);
  EXPECT_EQ(ExpectedBlockCount(1024), 2);
  EXPECT_EQ(ExpectedBlockCount(1025), 2);
  EXPECT_EQ(ExpectedBlockCount(300000), 293);
}

}  // namespace
}  // namespace quillon::test
