/*
 * Maps a regular file read-only, and reads into copy_ when the file is something else or the
 * mapping fails. Bytes() chooses by map_, so map_ stays null on the reading path even though size_
 * may already be set.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "logo/FileBytes.h"

namespace quillon {

FileBytes::~FileBytes() {
  if (map_) ::munmap(const_cast<void*>(map_), size_);
}

std::string FileBytes::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CannotOpen(path, std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<std::uint64_t>(st.st_size) > kMaxLogoPictureFileBytes) return TooLarge(path);
    size_ = static_cast<std::size_t>(st.st_size);
    // mmap refuses a zero length, so an empty file succeeds here and Bytes() yields the empty
    // copy_.
    if (size_ == 0) return {};
    void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map != MAP_FAILED) {
      map_ = map;
      return {};
    }
  }
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return CannotRead(path, std::strerror(errno));
    if (got == 0) return {};
    // A pipe has no size to check beforehand, so the limit is tested before each append.
    if (copy_.size() + static_cast<std::size_t>(got) > kMaxLogoPictureFileBytes) return TooLarge(path);
    copy_.insert(copy_.end(), chunk, chunk + got);
  }
}

}  // namespace quillon
