#pragma once
// Hands a big picture's rows on to their receiver on a thread of its own, so that decoding the
// next rows and converting the last ones run at once: decoding is most of the time a large
// PNG or JPEG takes. Small pictures, and rows too wide to queue, go straight through.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "logo/Picture.h"

namespace quillon {

class PipelinedRows : public PictureRows {
 public:
  explicit PipelinedRows(PictureRows& receiver);
  ~PipelinedRows() override;
  PipelinedRows(const PipelinedRows&) = delete;
  PipelinedRows& operator=(const PipelinedRows&) = delete;

  std::string Begin(int width, int height) override;
  void Row(const std::uint8_t* rgba) override;
  void RowRgb(const std::uint8_t* rgb) override;
  // Returns once every row handed over has reached the receiver; rethrows what the receiver
  // threw meanwhile.
  void Finish();

 private:
  struct Slot {
    std::vector<std::uint8_t> bytes;
    bool rgb = false;
  };
  void Queue(const std::uint8_t* row, std::size_t bytes, bool rgb);
  // Publishes the rows written so far; with needRoom, first waits until a slot is free.
  void Publish(bool needRoom);
  void Deliver();

  PictureRows& receiver_;
  std::vector<Slot> slots_;
  // Rows pass in batches, each under one lock: a lock or a wake-up per row costs more than
  // the work it hands over.
  std::size_t batch_ = 1;
  std::mutex mutex_;
  std::condition_variable filled_;  // the receiver's thread waits here
  std::condition_variable room_;    // the decoding thread waits here
  bool decoderWaiting_ = false;
  std::size_t head_ = 0;  // rows the receiver has had
  std::size_t tail_ = 0;  // rows published to it
  bool closing_ = false;  // no more rows will come
  std::exception_ptr failure_;
  // The decoding thread's own: rows written, slots known to be free, a failure seen.
  std::size_t written_ = 0;
  std::size_t free_ = 0;
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace quillon
