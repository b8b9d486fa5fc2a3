#include "provision/ReportFile.h"
#include "base/FileNames.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "base/FileNames.h"
#include "provision/ProvisionTexts.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quillon::provision {
namespace {

namespace fs = std::filesystem;

// Beside the report, so that the rename stays on one file system; a name of its own, so that
// two runs writing the same report do not share it.
fs::path TemporaryBeside(const fs::path& path) {
  std::random_device random;
  fs::path temporary = path;
  temporary += ".tmp-" + std::to_string(random()) + std::to_string(random());
  return temporary;
}

// The bytes on the disk before the rename makes them the report.
bool Synced([[maybe_unused]] const fs::path& path) {
#ifdef _WIN32
  return true;
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
#endif
}

}  // namespace

bool ReplaceFileText(const std::string& pathText, const std::string& text, std::string& error) {
  const fs::path path = PathFromUtf8(pathText);
  const fs::path temporary = TemporaryBeside(path);
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.close();
      written = !out.fail();
    }
  }
  std::error_code ec;
  if (written && Synced(temporary)) {
    fs::rename(temporary, path, ec);
    if (!ec) return true;
    error = ec.message();
  } else if (fs::exists(temporary, ec)) {
    error = texts::kReportNotStored;
  } else {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    error = fs::is_directory(folder, ec) ? texts::kReportFolderClosed : texts::kReportFolderMissing;
  }
  fs::remove(temporary, ec);
  return false;
}

bool WriteReportFile(const std::string& path, const ProvisionReport& report, std::string& error) {
  return ReplaceFileText(path, ReportJson(report), error);
}

}  // namespace quillon::provision
