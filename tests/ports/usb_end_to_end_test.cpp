// The parameter transaction over the USB link, to a virtual printer behind the in-memory HID bus.
#include <gtest/gtest.h>

#include "base/Clock.h"
#include "download/DownloadJob.h"
#include "protocol/ParamTransaction.h"
#include "protocol/ParamValues.h"
#include "sim/VirtualPrinter.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/FakeHid.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

class UsbEndToEndTest : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  // The fake device comes first because the virtual printer answers on that device's far end, and
  // both must be in place before a test opens the link.
  void SetUp() override {
    printer.Start(bus.Add(test::kPrinterVid, test::kPrinterPid).PrinterFd());
    Desk().Select(PORT_USB);
  }
  // Members are destroyed only after TearDown, so the printer stops and the link is reset while
  // the bus is still there.
  void TearDown() override {
    printer.Stop();
    ResetDesk();
  }

  // Short enough to be quick, long enough for the printer thread to answer within a report wait.
  clock::ScopedScale fast{0.2};
  test::RecordingUi ui;
  test::RecordingLogBox pageLog;
  test::FakeHidBus bus;
  sim::VirtualPrinter printer;
};

TEST_F(UsbEndToEndTest, ParameterTransactionReachesThePrinterInReports) {
  ParamValues values;
  values.deviceName = "Shop-7";
  values.pin = "8642";
  values.languageIndex = 2;
  values.bold = true;
  FixedParamSource source(values, &pageLog);

  ASSERT_TRUE(OnSetClicked(Desk(), source)) << pageLog.Text();

  // The printer works on its own thread, so a snapshot taken right after OnSetClicked could miss
  // data. Waiting for six settings lets the transaction arrive before the state is copied.
  ASSERT_TRUE(printer.WaitFor([](const sim::PrinterState& s) { return s.settings.size() >= 6; }, 5000));
  const auto state = printer.State();
  ASSERT_EQ(state.commands.size(), 5u);
  EXPECT_EQ(state.commands[0], "+CHANGE BAUD:5");
  EXPECT_EQ(state.commands[2], "+RNAME BLUETOOTH:Shop-7");
  EXPECT_EQ(state.commands[3], "+CHANGE BLUETOOTH PIN:8642");
  EXPECT_EQ(state.commands[4], "+AUTOBIND:0");
  EXPECT_EQ(state.device_name, "Shop-7");
  // The language goes out as a setting, not as a text command: languageIndex 2 becomes the third
  // byte of 1F 4C 02.
  EXPECT_EQ(state.settings.front(), (Bytes{0x1F, 0x4C, 0x02}));
}

TEST_F(UsbEndToEndTest, LanguagePackArrivesWholeThroughReportPaddedBlocks) {
  auto image = std::make_shared<std::vector<std::uint8_t>>(2500);
  // The i / 256 term keeps the pattern from repeating every 256 bytes. Byte 0 is 0, while byte 256
  // is 1792 + 1, which is 1 after the cast, so swapped or repeated blocks would show up in the
  // comparison.
  for (std::size_t i = 0; i < image->size(); ++i) image->at(i) = static_cast<std::uint8_t>(i * 7 + i / 256);
  DownloadJob job;
  job.link = &Desk();
  job.image = image;
  job.expectedBlocks = ExpectedBlockCount(image->size());
  job.langFileName = "/home/me/greek.bin";
  DownloadOutcome outcome;
  // The callback writes to a local by reference. That works because DownloadLangPackThread is
  // called directly here and has reported its outcome by the time it returns.
  job.onDone = [&](const DownloadOutcome& o) { outcome = o; };

  DownloadLangPackThread(job);

  EXPECT_EQ(outcome.end, DownloadEnd::Done) << outcome.message;
  ASSERT_TRUE(printer.WaitFor([](const sim::PrinterState& s) { return s.images.size() == 1; }, 5000));
  const auto stored = printer.State().images[0];
  EXPECT_EQ(stored.kind, "font");
  EXPECT_EQ(stored.name, "greek.bin");
  // Full equality also checks the length: zeros that fill up a report must not end up in the
  // stored 2500 bytes. The name above is only the last part of langFileName.
  EXPECT_EQ(stored.data, *image);
}

}  // namespace
}  // namespace quillon
