/*
 * Works out a transfer's rate and remaining time from its first and latest accepted block counts
 * and their times.
 */
#include "download/TransferPace.h"

#include <algorithm>
#include <cstdio>

#include "download/BlockSender.h"

namespace quillon {

void TransferPace::BlockAccepted(int blocks, TimePoint now) {
  if (blocks <= 0) return;
  // A first count above 1 also becomes the baseline, so the blocks before it stay out of the rate.
  if (blocks == 1 || blocks_ == 0) {
    firstBlocks_ = blocks;
    first_ = now;
  } else if (blocks <= blocks_) {
    return;
  }
  blocks_ = blocks;
  last_ = now;
}

std::uint64_t TransferPace::BytesDone() const {
  // The cap also keeps the unsigned subtraction in TimeLeft from wrapping.
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(blocks_) * kBlockPayload, totalBytes_);
}

double TransferPace::BytesPerSecond() const {
  const double seconds = std::chrono::duration<double>(last_ - first_).count();
  if (blocks_ <= firstBlocks_ || seconds <= 0) return 0;
  // The baseline block only starts the clock: counts 1 to 5 over 2 seconds make 2 blocks a second.
  return (blocks_ - firstBlocks_) * static_cast<double>(kBlockPayload) / seconds;
}

std::optional<std::chrono::seconds> TransferPace::TimeLeft() const {
  const double rate = BytesPerSecond();
  if (rate <= 0) return std::nullopt;
  return std::chrono::seconds(static_cast<long long>(static_cast<double>(totalBytes_ - BytesDone()) / rate));
}

std::string FormatRate(double bytesPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024);
  return text;
}

std::string FormatTimeLeft(std::optional<std::chrono::seconds> left) {
  if (!left) return "--:--";
  const long long secs = left->count();
  char text[32];
  // Minutes are not folded into hours: 3725 seconds gives 62:05.
  std::snprintf(text, sizeof text, "%lld:%02lld", secs / 60, secs % 60);
  return text;
}

}  // namespace quillon
