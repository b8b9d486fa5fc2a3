/*
 * Publishes one virtual printer as a small file in a per-user folder and lists what other
 * processes have published there. Writing and reading both go through the same gate, which opens
 * the folder and checks owner and mode on the open descriptor; later file operations are relative
 * to that descriptor, not to the path. A writer ends its line with a line feed, and a reader drops
 * text without one.
 */
#include "ports/serial/VirtualPrinterAnnouncements.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ports/serial/ComPortList.h"

namespace quillon {
namespace {

// A line feed has to fall within this many bytes, or the file counts as holding nothing.
constexpr std::size_t kLongestAnnouncement = 4096;

// The folder opened without following a link, or -1 with why.
int OpenOwnFolder(bool create, std::string& why) {
  const std::string path = VirtualPrinterAnnounceDir();
  // A folder that already exists is no error here; the checks after the open decide whether it may
  // be used.
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    why = path + ": " + std::strerror(errno);
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat info {};
  // The mask takes in the set-id and sticky bits too, so 02700 is refused as well as 0755.
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700) {
    why = path + ": not a folder of this user's own with mode 0700; remove it to let it be made again";
    ::close(fd);
    return -1;
  }
  return fd;
}

// The first line of a regular file of this user's in the folder; empty otherwise.
std::string FirstLineOf(int dirFd, const char* name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO with no writer; the S_ISREG test then turns
  // it away.
  const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
    char buffer[kLongestAnnouncement];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const std::size_t end = text.find('\n');
  // No line feed means an empty or half-written file, and the caller skips it.
  return end == std::string::npos ? std::string() : text.substr(0, end);
}

}  // namespace

std::vector<Announcement> ReadAnnouncements() {
  std::vector<Announcement> found;
  std::string why;
  const int fd = OpenOwnFolder(false, why);
  if (fd < 0) return found;
  DIR* folder = ::fdopendir(fd);
  // Once fdopendir succeeds the stream owns fd and closedir closes it; only a failure leaves it to
  // be closed by hand.
  if (!folder) {
    ::close(fd);
    return found;
  }
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // The whole name must be a positive number: "." gives 0, and "12.tmp" stops at the dot.
    if (pid <= 0 || *end != '\0') continue;
    std::string path = FirstLineOf(::dirfd(folder), entry->d_name);
    if (!path.empty()) found.push_back({pid, std::move(path)});
  }
  ::closedir(folder);
  return found;
}

AnnouncementFile::~AnnouncementFile() {
  // dirFd_ stays open from Write on, so the file is removed from the very folder it was made in.
  if (dirFd_ < 0) return;
  ::unlinkat(dirFd_, name_.c_str(), 0);
  ::close(dirFd_);
}

bool AnnouncementFile::Write(const std::string& ptyPath, std::string& why) {
  dirFd_ = OpenOwnFolder(true, why);
  if (dirFd_ < 0) return false;
  name_ = std::to_string(::getpid());
  // A file of a process gone that had this id; made anew, never opened through a link.
  ::unlinkat(dirFd_, name_.c_str(), 0);
  const int fd = ::openat(dirFd_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const std::string line = ptyPath + "\n";
  const bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (!written) why = VirtualPrinterAnnounceDir() + "/" + name_ + ": " + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return written;
}

}  // namespace quillon
