// The rate and time left that every progress display shows, from the times blocks were accepted.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "download/TransferPace.h"

namespace quillon {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(TransferPace, MeasuresFromTheFirstAcceptedBlockAndCountsOnlyImageBytes) {
  const TransferPace::TimePoint t0{};
  struct Step {
    int blocks;
    milliseconds at;  // after t0
    std::uint64_t bytesDone;
    double rate;  // bytes per second
    std::optional<seconds> left;
  };
  // 10 000 bytes: ten blocks, the last one partly padding. The printer took 40 s to start,
  // which must not count: block 1 at 40 s, then one block every 500 ms.
  const Step steps[] = {
      {1, milliseconds(40000), 1024, 0, std::nullopt},
      {2, milliseconds(40500), 2048, 2048, seconds(3)},    // 7952 bytes left at 2 KiB/s
      {5, milliseconds(42000), 5120, 2048, seconds(2)},    // 4880 left
      {5, milliseconds(45000), 5120, 2048, seconds(2)},    // a repeated position changes nothing
      {3, milliseconds(46000), 5120, 2048, seconds(2)},    // nor does a bar set back
      {10, milliseconds(44500), 10000, 2048, seconds(0)},  // the last block carries 784 bytes
  };
  TransferPace pace(10000);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.blocks);
    pace.BlockAccepted(s.blocks, t0 + s.at);
    EXPECT_EQ(pace.BytesDone(), s.bytesDone);
    EXPECT_DOUBLE_EQ(pace.BytesPerSecond(), s.rate);
    EXPECT_EQ(pace.TimeLeft(), s.left);
  }
}

TEST(TransferPace, ANewTransferStartsTheMeasurementAgain) {
  const TransferPace::TimePoint t0{};
  TransferPace pace(4096);
  pace.BlockAccepted(1, t0);
  pace.BlockAccepted(3, t0 + seconds(1));
  EXPECT_DOUBLE_EQ(pace.BytesPerSecond(), 2048);
  // Sent again: block 1 of the new run, an hour later; the hour is no transfer time.
  pace.BlockAccepted(1, t0 + seconds(3600));
  EXPECT_EQ(pace.Blocks(), 1);
  EXPECT_DOUBLE_EQ(pace.BytesPerSecond(), 0);
  pace.BlockAccepted(2, t0 + seconds(3602));
  EXPECT_DOUBLE_EQ(pace.BytesPerSecond(), 512);
  EXPECT_EQ(pace.TimeLeft(), seconds(4));
}

TEST(TransferPace, Texts) {
  EXPECT_EQ(FormatRate(0), "0.0 KiB/s");
  EXPECT_EQ(FormatRate(11468.8), "11.2 KiB/s");
  EXPECT_EQ(FormatTimeLeft(std::nullopt), "--:--");
  EXPECT_EQ(FormatTimeLeft(seconds(0)), "0:00");
  EXPECT_EQ(FormatTimeLeft(seconds(65)), "1:05");
  EXPECT_EQ(FormatTimeLeft(seconds(3725)), "62:05");
}

}  // namespace
}  // namespace quillon
