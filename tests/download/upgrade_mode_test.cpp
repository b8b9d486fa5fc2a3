// The firmware job against a virtual printer in its upgrade mode (switched on with Feed held):
// it listens at 115200 only, and a faulty one never takes a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "base/Clock.h"
#include "download/BlockSender.h"
#include "download/DownloadJob.h"
#include "ports/serial/SerialPort.h"
#include "sim/VirtualPrinter.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/RecordingUi.h"

namespace quillon::test {
namespace {

// Runs the firmware job against a virtual printer in upgrade mode, reached through the desk's
// serial link. A test calls Printer first, which creates the printer and points the link at it,
// may then open the link at a rate of its choice, and finally calls RunFirmwareJob. The job runs
// on the test's own thread, so its outcome is complete on return, and the checks read the
// diagnostic log, the window messages and the printer's state.
class UpgradeModeTest : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  void SetUp() override { ResetDesk(); }
  // Runs before the fixture's members are destroyed, so the desk is reset while the printer's pty
  // still exists.
  void TearDown() override { ResetDesk(); }

  // The returned reference belongs to pty_ and is valid until Printer is called again or the
  // fixture goes.
  sim::VirtualPrinter& Printer(sim::Faults faults = {}) {
    sim::Options options;
    options.upgradeMode = true;
    options.faults = faults;
    pty_ = std::make_unique<sim::PtyPrinter>(options);
    Desk().Select(PORT_COMM);
    Desk().SetSerialPath(pty_->SlavePath());
    return pty_->Printer();
  }

  // As the upgrade page starts it: the rate set to 115200, then the job.
  DownloadOutcome RunFirmwareJob(std::shared_ptr<const std::vector<std::uint8_t>> image) {
    DownloadOutcome outcome;
    DownloadJob job;
    job.link = &Desk();
    // Counted before the next line moves the image away and leaves the pointer null.
    job.expectedBlocks = ExpectedBlockCount(image->size());
    job.image = std::move(image);
    job.onDone = [&outcome](const DownloadOutcome& o) { outcome = o; };
    // A link that is already open stays at its old rate here; bringing it to 115200 is left to the
    // job, as the 9600 test shows.
    Desk().SetBaud(115200);
    DownloadFirmwareThread(job);
    return outcome;
  }

  // Twenty times faster: a block's reply is still due for 50 ms, ample for the printer's thread.
  clock::ScopedScale fast{0.05};
  RecordingUi ui;
  std::unique_ptr<sim::PtyPrinter> pty_;
};

std::shared_ptr<const std::vector<std::uint8_t>> Firmware(std::size_t length) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(length);
  for (std::size_t i = 0; i < length; ++i) (*bytes)[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

TEST_F(UpgradeModeTest, LinkLeftOpenAtAnotherRateIsReopenedAt115200) {
  auto& printer = Printer();
  Desk().SetBaud(9600);
  ASSERT_TRUE(Desk().Open());  // earlier work left the link at 9600
  const auto image = Firmware(2500);

  const DownloadOutcome outcome = RunFirmwareJob(image);

  EXPECT_EQ(outcome.end, DownloadEnd::Done) << ui.diagLog.Text();
  EXPECT_EQ(Desk().SerialPort()->CurrentBaud(), 115200u);
  const auto lines = ui.diagLog.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "The serial link runs at 9600 baud: reopening it at 115200 for the firmware download."),
            lines.end())
      << ui.diagLog.Text();
  bool baudChanged = false;
  // Other messages may come before or after, so one posted message with the new rate is enough.
  for (const auto& m : ui.MainMessages()) baudChanged |= m.id == WM_BAUD_CHANGED && m.wParam == 115200 && m.posted;
  EXPECT_TRUE(baudChanged) << "the main window's baud list follows the link";
  ASSERT_TRUE(printer.WaitFor([](const sim::PrinterState& s) { return !s.images.empty(); }, 5000));
  const auto state = printer.State();
  EXPECT_EQ(state.images[0].kind, "firmware");
  // 2500 bytes fill two blocks of 1024 and 452 bytes of a third; the padding after them must not
  // appear in the stored image.
  EXPECT_EQ(state.images[0].data, *image);
  EXPECT_EQ(state.garbled_bytes, 0u);
}

TEST_F(UpgradeModeTest, LinkAlreadyAt115200IsLeftAsItIs) {
  Printer();
  Desk().SetBaud(115200);
  ASSERT_TRUE(Desk().Open());
  // Drops what opening the link reported, so that only the job's own messages count below.
  ui.Clear();
  EXPECT_EQ(RunFirmwareJob(Firmware(100)).end, DownloadEnd::Done) << ui.diagLog.Text();
  EXPECT_TRUE(ui.MainMessageIds().empty()) << "no close, no reopen";
}

TEST_F(UpgradeModeTest, PrinterThatOnlyEverAsksToStartFailsTheDownload) {
  // The link is not opened here, so the job has to open it itself.
  auto& printer = Printer({.startOnly = true});
  const DownloadOutcome outcome = RunFirmwareJob(Firmware(3000));
  EXPECT_EQ(outcome.end, DownloadEnd::BlockRefused);
  EXPECT_EQ(outcome.message, "Download Error!");
  const auto lines = ui.diagLog.Lines();
  // Exactly one such line: the job gives up once and does not start over.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Send CAN for 3!"), 1);
  EXPECT_TRUE(printer.State().images.empty());
}

}  // namespace
}  // namespace quillon::test
