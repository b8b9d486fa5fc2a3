#include <new>

#include "logo/LargeBuffer.h"

namespace quillon {

// Windows gives large pages only to accounts with a privilege users lack: plain memory.
LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
  data_ = new std::uint8_t[size == 0 ? 1 : size];
  block_ = data_;
  blockSize_ = size;
}

LargeBuffer::~LargeBuffer() { delete[] data_; }

}  // namespace quillon
