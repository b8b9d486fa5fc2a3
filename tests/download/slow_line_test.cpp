// Downloads over slow serial lines, against a virtual printer that takes each byte's wire time
// at its rate before it answers, as a real line does: at 4800 baud and below a block takes
// longer on the wire than the reply window lasts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/Clock.h"
#include "download/BlockSender.h"
#include "ports/serial/SerialLink.h"
#include "sim/VirtualPrinter.h"
#include "tests/support/RecordingUi.h"

namespace quillon::test {
namespace {

class SlowLineTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SlowLineTest, EveryBlockIsAcceptedAtTheLineRate) {
  // At a fifth of real time: a block takes 0.43 s on the wire at 4800 baud, 1.7 s at 1200.
  clock::ScopedScale fifth(0.2);
  sim::Options options;
  options.pace = true;
  options.initialBaud = GetParam();
  sim::PtyPrinter printer(options);
  RecordingUi ui;
  RecordingLogBox log;
  SerialLink link(printer.SlavePath(), GetParam(), ui, &log);
  ASSERT_TRUE(link.Open());

  std::vector<std::uint8_t> image(1500);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  EXPECT_EQ(SendBlocks(link, image.data(), static_cast<int>(image.size()), nullptr, "+DOWNLOAD FONT:lang.bin\r\n"), 2);
  ASSERT_TRUE(printer.Printer().WaitFor([](const sim::PrinterState& s) { return !s.images.empty(); }, 3000));
  const sim::PrinterState state = printer.Printer().State();
  ASSERT_EQ(state.images.size(), 1u);
  EXPECT_EQ(state.images[0].data, image);
  EXPECT_EQ(state.garbled_bytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, SlowLineTest, ::testing::Values(4800u, 1200u));

}  // namespace
}  // namespace quillon::test
