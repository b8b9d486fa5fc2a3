/*
 * Carries HID reports over a Windows device handle, both directions going through TransferWithin
 * with a time limit. Reads and writes share one event object, so transfers on one handle must take
 * turns. The report lengths are read once, in the constructor, and size later reads.
 */
#include "ports/hid/HidHandleWin32.h"

// After windows.h: these need its types. MinGW's HID header declares C functions without
// saying so.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>

#include "base/Clock.h"
#include "ports/hid/OverlappedRequestWin32.h"

namespace quillon {

// ReadCaps uses device_, so device_ must stay declared ahead of caps_ in the class.
Win32HidHandle::Win32HidHandle(HANDLE device)
    : device_(device), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), caps_(ReadCaps()) {}

Win32HidHandle::~Win32HidHandle() {
  ::CloseHandle(device_);
  if (event_) ::CloseHandle(event_);
}

int Win32HidHandle::WriteReport(const std::uint8_t* report, std::size_t length) {
  DWORD written = 0;
  const RequestEnd end =
      TransferWithin(device_, event_, false, const_cast<std::uint8_t*>(report), static_cast<DWORD>(length),
                     static_cast<DWORD>(clock::ScaledMs(kWriteTimeoutMs)), &written);
  // A timeout gives -1 here as well, unlike in ReadReport, where it gives 0.
  return end == RequestEnd::Done ? static_cast<int>(written) : -1;
}

int Win32HidHandle::ReadReport(std::uint8_t* report, std::size_t length, int timeoutMs) {
  if (length == 0) return -1;
  // The driver takes only reads of the whole declared report.
  const std::size_t whole = caps_ ? std::max(caps_->inputReportLength, length) : length;
  // With a declared length of 65 and a caller's length of 10, 65 bytes are requested and at most
  // the first 10 are copied out; the rest are dropped.
  buffer_.assign(whole, 0);
  DWORD got = 0;
  switch (TransferWithin(device_, event_, true, buffer_.data(), static_cast<DWORD>(whole),
                         static_cast<DWORD>(std::max(timeoutMs, 0)), &got)) {
    case RequestEnd::Done: break;
    case RequestEnd::TimedOut: return 0;
    case RequestEnd::Failed: return -1;
  }
  const std::size_t n = std::min<std::size_t>(got, length);
  std::copy_n(buffer_.begin(), n, report);
  return static_cast<int>(n);
}

std::optional<HidCaps> Win32HidHandle::ReadCaps() {
  PHIDP_PREPARSED_DATA parsed = nullptr;
  if (!::HidD_GetPreparsedData(device_, &parsed)) return std::nullopt;
  HIDP_CAPS caps{};
  const bool ok = ::HidP_GetCaps(parsed, &caps) == HIDP_STATUS_SUCCESS;
  ::HidD_FreePreparsedData(parsed);
  if (!ok) return std::nullopt;
  // Windows always carries the report ID byte, numbered or not.
  return HidCaps{caps.InputReportByteLength, caps.OutputReportByteLength, false};
}

}  // namespace quillon
