#pragma once
// How fast a block transfer goes and how long it still needs. Measured from the first
// accepted block: the wait for the printer to ask for the data is no transfer. Every
// progress display (terminal, desktop) takes its figures from here.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

class TransferPace {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit TransferPace(std::uint64_t totalBytes = 0) : totalBytes_(totalBytes) {}

  // `blocks` blocks have been accepted by `now`. Block 1 starts the measurement (again);
  // a count that does not grow (a bar set back after a failure) is ignored.
  void BlockAccepted(int blocks, TimePoint now);

  int Blocks() const { return blocks_; }
  // What the accepted blocks carried of the image; the last block may be partly padding.
  std::uint64_t BytesDone() const;
  // 0 until a second block has come.
  double BytesPerSecond() const;
  // Unknown while the rate is.
  std::optional<std::chrono::seconds> TimeLeft() const;

 private:
  std::uint64_t totalBytes_;
  int blocks_ = 0;
  int firstBlocks_ = 0;
  TimePoint first_{};
  TimePoint last_{};
};

// "12.3 KiB/s".
std::string FormatRate(double bytesPerSecond);
// "m:ss", or "--:--" when unknown.
std::string FormatTimeLeft(std::optional<std::chrono::seconds> left);

}  // namespace quillon
