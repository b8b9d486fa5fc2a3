#pragma once
// Scratch memory for a whole decoded picture (tens of megabytes), left uninitialised. Taken in
// large pages where the system offers them: faulting in thousands of small ones costs as much
// as inflating the picture.
#include <cstddef>
#include <cstdint>

namespace quillon {

class LargeBuffer {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  explicit LargeBuffer(std::size_t size);
  ~LargeBuffer();
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  std::uint8_t* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  void* block_ = nullptr;  // what was allocated, from which data_ is aligned
  std::size_t blockSize_ = 0;
};

}  // namespace quillon
