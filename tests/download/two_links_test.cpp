// Two printers on two links of one process: a parameter transaction on one and a download on
// the other run at the same time, and neither sees the other's bytes, lock or cancel flag.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "download/DownloadJob.h"
#include "ports/serial/SerialLink.h"
#include "protocol/ParamTransaction.h"
#include "protocol/ParamValues.h"
#include "sim/VirtualPrinter.h"
#include "tests/support/RecordingUi.h"

namespace quillon::test {
namespace {

// Both tests put two paced virtual printers on two SerialLinks, each with its own log box but one
// shared RecordingUi, and keep both links busy at once. Waiting for a printer's first recorded
// command fixes the moment at which the test looks or cancels, and a promise set in onDone carries
// each job's outcome back to the test thread. What reached each side is then read from the
// printers' states. Jobs and callbacks hold references to the test's locals, so a test must wait
// for its jobs to end before it returns.
sim::Options Paced() {
  sim::Options options;
  options.pace = true;  // wire time as a real printer at 115200 costs
  return options;
}

// The cast keeps the low eight bits, so neighbouring bytes differ and the values repeat every 256:
// byte 0 is 7, byte 8 is 255, byte 9 is 286 - 256 = 30. A lost or doubled byte therefore shows
// when the image is compared.
ImageBytes Pattern(int length) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(length);
  for (int i = 0; i < length; ++i) (*bytes)[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return bytes;
}

bool Contains(const std::vector<std::string>& lines, const std::string& needle) {
  for (const auto& line : lines)
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

TEST(TwoLinks, ParameterTransactionAndDownloadRunAtTheSameTime) {
  sim::PtyPrinter printerA(Paced()), printerB(Paced());
  RecordingUi ui;
  RecordingLogBox logA, logB, pageLog;
  SerialLink linkA(printerA.SlavePath(), 115200, ui, &logA);
  SerialLink linkB(printerB.SlavePath(), 115200, ui, &logB);

  ParamValues values;
  values.deviceName = "LINK-A";
  values.pin = "2468";
  values.bold = true;
  FixedParamSource source(values, &pageLog);

  // At ten bits per byte, 115200 baud carries 11520 bytes a second, so 12000 bytes take about 1.04
  // s.
  const ImageBytes pack = Pattern(12000);  // about a second of wire time, within the transaction's pauses
  std::promise<DownloadOutcome> downloaded;
  DownloadJob job;
  job.link = &linkB;
  job.image = pack;
  job.expectedBlocks = ExpectedBlockCount(pack->size());
  job.langFileName = "lang.bin";
  job.onDone = [&downloaded](const DownloadOutcome& outcome) { downloaded.set_value(outcome); };

  // Atomic because the test thread reads it while the setter may still be running. setOk can be a
  // plain bool, as it is read only after the join.
  std::atomic<bool> setEnded{false};
  bool setOk = false;
  std::thread setter([&] {
    setOk = OnSetClicked(linkA, source);
    setEnded = true;
  });
  // The download starts only once A has received a command, so the transaction is certainly under
  // way by then.
  ASSERT_TRUE(printerA.Printer().WaitFor([](const sim::PrinterState& s) { return !s.commands.empty(); }, 10000));
  const DownloadId id = StartDownload(DownloadKind::LangPack, job);
  // An id of 0 means the start was refused; the last message then tells why, and the check for an
  // empty list keeps back() valid.
  ASSERT_NE(id, 0u) << (ui.Messages().empty() ? "" : ui.Messages().back());

  // The first blocks arrive at B while A's transaction is still in its pauses.
  ASSERT_TRUE(printerB.Printer().WaitFor([](const sim::PrinterState& s) { return !s.commands.empty(); }, 10000));
  // This is the proof of overlap: B already has its command while OnSetClicked has not returned.
  // With one lock for both links, the command would come only after setEnded was true.
  EXPECT_FALSE(setEnded.load()) << "the download had to wait for the other link's transaction";
  EXPECT_TRUE(IsDownloadRunning(linkB));
  EXPECT_FALSE(IsDownloadRunning(linkA));

  auto outcome = downloaded.get_future();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  setter.join();
  // onDone runs on the job's own thread before that thread finishes, so a ready future is not
  // enough: linkB must outlive the job.
  ASSERT_TRUE(WaitForDownloadToEnd(id, 10000));
  EXPECT_EQ(outcome.get().end, DownloadEnd::Done);
  EXPECT_TRUE(setOk) << pageLog.Text();
  // The streamed text is evaluated only when the expectation fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(ui.Messages().empty()) << ui.Messages().front();

  const sim::PrinterState a = printerA.Printer().State();
  const sim::PrinterState b = printerB.Printer().State();
  EXPECT_EQ(a.device_name, "LINK-A");
  EXPECT_EQ(a.pin, "2468");
  EXPECT_EQ(a.bold, 1);
  EXPECT_TRUE(a.images.empty());
  EXPECT_EQ(a.garbled_bytes, 0u);
  ASSERT_EQ(b.images.size(), 1u);
  EXPECT_EQ(b.images[0].data, *pack);
  EXPECT_EQ(b.commands, std::vector<std::string>{"+DOWNLOAD FONT:lang.bin"});
  // B must still have the name of a freshly constructed state, which shows that A's rename did not
  // reach it.
  EXPECT_EQ(b.device_name, sim::PrinterState{}.device_name);
  EXPECT_EQ(b.garbled_bytes, 0u);

  // Each link traced into its own log.
  EXPECT_TRUE(Contains(logA.Lines(), "+RNAME BLUETOOTH:LINK-A")) << logA.Text();
  EXPECT_FALSE(Contains(logB.Lines(), "+RNAME")) << logB.Text();
  EXPECT_FALSE(Contains(logA.Lines(), "+DOWNLOAD")) << logA.Text();
}

TEST(TwoLinks, CancelOnOneLinkLeavesTheOthersTransferAlone) {
  sim::PtyPrinter printerA(Paced()), printerB(Paced());
  RecordingUi ui;
  RecordingLogBox logA, logB;
  SerialLink linkA(printerA.SlavePath(), 115200, ui, &logA);
  SerialLink linkB(printerB.SlavePath(), 115200, ui, &logB);
  const ImageBytes pack = Pattern(20000);

  std::promise<DownloadOutcome> doneA, doneB;
  const auto start = [&](Link& link, std::promise<DownloadOutcome>& done) {
    DownloadJob job;
    job.link = &link;
    job.image = pack;
    job.expectedBlocks = ExpectedBlockCount(pack->size());
    job.langFileName = "lang.bin";
    // done is a reference parameter, so the capture refers to the caller's promise and stays valid
    // after start returns.
    job.onDone = [&done](const DownloadOutcome& outcome) { done.set_value(outcome); };
    return StartDownload(DownloadKind::LangPack, job);
  };
  const DownloadId idA = start(linkA, doneA);
  const DownloadId idB = start(linkB, doneB);
  ASSERT_NE(idA, 0u);
  ASSERT_NE(idB, 0u);
  // Cancelling after A's first command hits a transfer in progress: 20000 bytes need about 1.7 s
  // on the wire, so most of the pack is still to come.
  ASSERT_TRUE(printerA.Printer().WaitFor([](const sim::PrinterState& s) { return !s.commands.empty(); }, 10000));
  RequestCancel(linkA);

  auto a = doneA.get_future();
  auto b = doneB.get_future();
  ASSERT_EQ(a.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_EQ(b.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_TRUE(WaitForDownloadsToEnd(10000));
  EXPECT_EQ(a.get().end, DownloadEnd::Cancelled);
  EXPECT_EQ(b.get().end, DownloadEnd::Done);
  EXPECT_TRUE(printerA.Printer().State().images.empty());
  ASSERT_EQ(printerB.Printer().State().images.size(), 1u);
  EXPECT_EQ(printerB.Printer().State().images[0].data, *pack);
}

}  // namespace
}  // namespace quillon::test
