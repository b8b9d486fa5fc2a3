/*
 * Maps a disk file as a read-only view, and reads into copy_ when the handle is a pipe or another
 * device, or when no view can be made. Bytes() chooses by map_, which a failed MapViewOfFile
 * leaves null, so the reading loop then supplies the bytes.
 */
#include "logo/FileBytes.h"

#include <windows.h>

#include "base/SystemError.h"
#include "base/Utf16Win32.h"

namespace quillon {

FileBytes::~FileBytes() {
  if (map_) ::UnmapViewOfFile(map_);
}

std::string FileBytes::Open(const std::string& path) {
  HANDLE file = ::CreateFileW(Utf16FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return CannotOpen(path, SystemErrorText(::GetLastError()));
  struct Closer {
    HANDLE handle;
    ~Closer() { ::CloseHandle(handle); }
  } closer{file};
  LARGE_INTEGER size{};
  if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size)) {
    if (static_cast<std::uint64_t>(size.QuadPart) > kMaxLogoPictureFileBytes) return TooLarge(path);
    size_ = static_cast<std::size_t>(size.QuadPart);
    // CreateFileMappingW fails on an empty file, so this returns success with Bytes() empty.
    if (size_ == 0) return {};
    // The view keeps the mapping alive; neither handle is needed once it exists.
    if (HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
      map_ = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      ::CloseHandle(mapping);
      if (map_) return {};
    }
  }
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      // The writer closing its end of a pipe arrives as this error: it marks the end of the data.
      if (::GetLastError() == ERROR_BROKEN_PIPE) return {};
      return CannotRead(path, SystemErrorText(::GetLastError()));
    }
    if (got == 0) return {};
    if (copy_.size() + got > kMaxLogoPictureFileBytes) return TooLarge(path);
    copy_.insert(copy_.end(), chunk, chunk + got);
  }
}

}  // namespace quillon
