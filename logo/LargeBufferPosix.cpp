#include <sys/mman.h>

#include <new>

#include "logo/LargeBuffer.h"

namespace quillon {

namespace {
constexpr std::size_t kLargePage = 2u << 20;
}

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
  // A large page needs an aligned start: one page more, and the start moved up to its edge.
  blockSize_ = size + kLargePage;
  void* block = ::mmap(nullptr, blockSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  block_ = block;
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
  data_ = reinterpret_cast<std::uint8_t*>(start);
#ifdef MADV_HUGEPAGE
  ::madvise(data_, size_, MADV_HUGEPAGE);  // only advice: without large pages it still works
#endif
}

LargeBuffer::~LargeBuffer() { ::munmap(block_, blockSize_); }

}  // namespace quillon
