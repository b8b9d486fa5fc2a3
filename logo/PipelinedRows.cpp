#include "logo/PipelinedRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillon {
namespace {

// Below this, a second thread saves less than it costs to start.
constexpr std::int64_t kSmallestPipelinedPixels = 1'000'000;
// What the queue may hold: enough rows to even out the two sides, never a second picture.
constexpr std::size_t kQueueBytes = 8u << 20;
constexpr std::size_t kMostSlots = 64;

}  // namespace

PipelinedRows::PipelinedRows(PictureRows& receiver) : receiver_(receiver) {}

PipelinedRows::~PipelinedRows() {
  try {
    Finish();
  } catch (...) {
    // The caller that wanted to know called Finish itself.
  }
}

std::string PipelinedRows::Begin(int width, int height) {
  if (auto why = BeginPicture(receiver_, width, height); !why.empty()) return why;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  const std::size_t slots = std::min(kMostSlots, kQueueBytes / std::max<std::size_t>(rowBytes, 1));
  if (static_cast<std::int64_t>(width) * height < kSmallestPipelinedPixels || slots < 2) return {};
  slots_.resize(slots);
  for (Slot& slot : slots_) slot.bytes.resize(rowBytes);
  batch_ = std::max<std::size_t>(1, slots / 4);
  free_ = slots;
  thread_ = std::thread([this] { Deliver(); });
  return {};
}

void PipelinedRows::Row(const std::uint8_t* rgba) {
  if (!thread_.joinable()) return receiver_.Row(rgba);
  Queue(rgba, slots_.front().bytes.size(), false);
}

void PipelinedRows::RowRgb(const std::uint8_t* rgb) {
  if (!thread_.joinable()) return receiver_.RowRgb(rgb);
  Queue(rgb, slots_.front().bytes.size() / 4 * 3, true);
}

void PipelinedRows::Queue(const std::uint8_t* row, std::size_t bytes, bool rgb) {
  if (free_ == 0) Publish(true);
  // After a failure the rows have nowhere to go; the decoder finishes, Finish reports it.
  if (failed_) return;
  Slot& slot = slots_[written_ % slots_.size()];
  std::memcpy(slot.bytes.data(), row, bytes);
  slot.rgb = rgb;
  ++written_;
  --free_;
  if (written_ - tail_ >= batch_) Publish(false);
}

void PipelinedRows::Publish(bool needRoom) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (tail_ != written_) {
    tail_ = written_;
    filled_.notify_one();
  }
  if (needRoom && tail_ - head_ == slots_.size() && !failure_) {
    decoderWaiting_ = true;
    room_.wait(lock, [this] { return tail_ - head_ < slots_.size() || failure_; });
    decoderWaiting_ = false;
  }
  free_ = slots_.size() - (tail_ - head_);
  failed_ = failure_ != nullptr;
}

void PipelinedRows::Deliver() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    filled_.wait(lock, [this] { return head_ < tail_ || closing_; });
    if (head_ == tail_) return;  // closing, and nothing left
    const std::size_t from = head_, to = tail_;
    lock.unlock();
    // These slots stay the receiver's until head_ moves past them.
    for (std::size_t i = from; i < to; ++i) {
      const Slot& slot = slots_[i % slots_.size()];
      try {
        if (slot.rgb) receiver_.RowRgb(slot.bytes.data());
        else receiver_.Row(slot.bytes.data());
      } catch (...) {
        lock.lock();
        failure_ = std::current_exception();
        room_.notify_one();
        return;
      }
    }
    lock.lock();
    head_ = to;
    if (decoderWaiting_) room_.notify_one();
  }
}

void PipelinedRows::Finish() {
  if (thread_.joinable()) {
    Publish(false);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    filled_.notify_one();
    thread_.join();
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace quillon
