#pragma once
// A HID device on Windows, opened for overlapped I/O: reports through overlapped reads and
// writes, each waited for with a bound.
#include <windows.h>

#include <vector>

#include "ports/hid/HidDevice.h"

namespace quillon {

class Win32HidHandle : public IHidHandle {
 public:
  // Linux's HID driver gives an output report 5 s on the bus before it fails the write; a
  // printer that stops taking reports fails here as there.
  static constexpr int kWriteTimeoutMs = 5000;

  // Takes ownership of the handle.
  explicit Win32HidHandle(HANDLE device);
  ~Win32HidHandle() override;
  Win32HidHandle(const Win32HidHandle&) = delete;
  Win32HidHandle& operator=(const Win32HidHandle&) = delete;

  int WriteReport(const std::uint8_t* report, std::size_t length) override;
  int ReadReport(std::uint8_t* report, std::size_t length, int timeoutMs) override;
  std::optional<HidCaps> Capabilities() override { return caps_; }

 private:
  std::optional<HidCaps> ReadCaps();

  HANDLE device_;
  HANDLE event_;
  std::optional<HidCaps> caps_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace quillon
