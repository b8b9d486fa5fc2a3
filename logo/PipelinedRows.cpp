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
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return tail_ - head_ < slots_.size() || failure_; });
  // After a failure the rows have nowhere to go; the decoder finishes, Finish reports it.
  if (failure_) return;
  Slot& slot = slots_[tail_ % slots_.size()];
  lock.unlock();
  // The slot is the producer's until tail_ moves past it.
  std::memcpy(slot.bytes.data(), row, bytes);
  slot.rgb = rgb;
  lock.lock();
  ++tail_;
  changed_.notify_all();
}

void PipelinedRows::Deliver() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return head_ < tail_ || closing_; });
    if (head_ == tail_) return;  // closing, and nothing left
    Slot& slot = slots_[head_ % slots_.size()];
    lock.unlock();
    try {
      if (slot.rgb) receiver_.RowRgb(slot.bytes.data());
      else receiver_.Row(slot.bytes.data());
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      changed_.notify_all();
      return;
    }
    lock.lock();
    ++head_;
    changed_.notify_all();
  }
}

void PipelinedRows::Finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace quillon
