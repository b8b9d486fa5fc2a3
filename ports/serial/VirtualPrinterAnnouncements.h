#pragma once
// The folder where standalone virtual printers announce themselves (VirtualPrinterAnnounceDir
// in ComPortList.h): one file per printer, named by its process id, holding its pty path.
// Without XDG_RUNTIME_DIR the folder sits in /tmp, where any account may have made it first
// or put a link in its place; it is used only when it is this user's own folder, closed to
// everyone else (mode 0700), and nothing in it is followed when written.
#include <string>
#include <vector>

namespace quillon {

struct Announcement {
  long pid = 0;
  std::string ptyPath;
};

// The announcements in the folder, unchecked for life; none when the folder is not the user's own.
std::vector<Announcement> ReadAnnouncements();

// This process's announcement while it lives.
class AnnouncementFile {
 public:
  AnnouncementFile() = default;
  ~AnnouncementFile();
  AnnouncementFile(const AnnouncementFile&) = delete;
  AnnouncementFile& operator=(const AnnouncementFile&) = delete;

  // Makes the folder (0700) if it is missing and writes the file; false, with why, when the
  // folder cannot be trusted or written.
  bool Write(const std::string& ptyPath, std::string& why);

 private:
  int dirFd_ = -1;
  std::string name_;
};

}  // namespace quillon
