// HID report I/O on Windows is overlapped file I/O with a bound on every wait. Under wine there
// is no HID device, so a named pipe stands in: a write to it waits until the other end reads,
// a read until the other end writes, as a report waits for the printer.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "ports/hid/HidHandleWin32.h"
#include "ports/hid/OverlappedRequestWin32.h"

namespace quillon {
namespace {

constexpr DWORD kPipeBuffer = 64;
constexpr std::size_t kReport = 65;

// The device end is opened for overlapped I/O as a HID interface is; the printer's end is
// plain. The device end holds no more than the buffer: past it, a write waits for a reader.
class PipedDevice {
 public:
  PipedDevice() {
    static int count = 0;
    const std::wstring name =
        L"\\\\.\\pipe\\quillon-hid-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++count);
    device = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                kPipeBuffer, kPipeBuffer, 0, nullptr);
    printer = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~PipedDevice() {
    if (device != INVALID_HANDLE_VALUE) ::CloseHandle(device);
    ClosePrinter();
    ::CloseHandle(event);
  }
  bool Ready() const { return device != INVALID_HANDLE_VALUE && printer != INVALID_HANDLE_VALUE && event; }
  // Fills the device end's buffer, so that the next write waits.
  void FillBuffer() {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    const std::vector<std::uint8_t> bytes(kPipeBuffer, 0x55);
    DWORD done = 0;
    if (!::WriteFile(device, bytes.data(), kPipeBuffer, nullptr, &overlapped) && ::GetLastError() == ERROR_IO_PENDING)
      ::GetOverlappedResult(device, &overlapped, &done, TRUE);
    filled += kPipeBuffer;
  }
  std::size_t PrinterReads(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    DWORD n = 0;
    while (got < count && ::ReadFile(printer, bytes.data() + got, static_cast<DWORD>(count - got), &n, nullptr) && n)
      got += n;
    return got;
  }
  bool PrinterWrites(std::size_t count) {
    const std::vector<std::uint8_t> bytes(count, 0x4F);
    DWORD n = 0;
    return ::WriteFile(printer, bytes.data(), static_cast<DWORD>(count), &n, nullptr) && n == count;
  }
  void ClosePrinter() {
    if (printer != INVALID_HANDLE_VALUE) ::CloseHandle(printer);
    printer = INVALID_HANDLE_VALUE;
  }

  HANDLE device = INVALID_HANDLE_VALUE;
  HANDLE printer = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  std::size_t filled = 0;
};

// The race the bound opens: the wait gives up, then the request completes before the cancel
// reaches it. The report went (or came) and must count, or a write is sent twice and a read lost.
TEST(HidReportIo, RequestThatCompletesAfterTheWaitGaveUpKeepsItsBytes) {
  for (const bool read : {false, true}) {
    SCOPED_TRACE(read ? "read" : "write");
    PipedDevice pipe;
    ASSERT_TRUE(pipe.Ready());
    if (!read) pipe.FillBuffer();
    std::vector<std::uint8_t> report(kReport, 0x11);
    OverlappedRequest request(pipe.device, pipe.event);
    ASSERT_TRUE(request.Start(read, report.data(), static_cast<DWORD>(kReport)));
    ASSERT_FALSE(request.Wait(20)) << "the pipe took the request at once: nothing stands in for a slow printer";
    if (read) ASSERT_TRUE(pipe.PrinterWrites(kReport));
    else ASSERT_EQ(pipe.PrinterReads(pipe.filled + kReport), pipe.filled + kReport);
    DWORD done = 0;
    EXPECT_EQ(request.Finish(&done), RequestEnd::Done);
    EXPECT_EQ(done, kReport);
    if (read) {
      EXPECT_EQ(report[0], 0x4F);
    }
  }
}

TEST(HidReportIo, WriteToAPrinterThatTakesNothingFailsAtItsBound) {
  clock::ScopedScale fast(0.01);  // the bound, 5 s, becomes 50 ms
  PipedDevice pipe;
  ASSERT_TRUE(pipe.Ready());
  pipe.FillBuffer();
  // The handle owns the device end from here.
  auto handle = std::make_unique<Win32HidHandle>(std::exchange(pipe.device, INVALID_HANDLE_VALUE));
  const std::vector<std::uint8_t> report(kReport, 0x22);
  auto write = std::async(std::launch::async, [&] { return handle->WriteReport(report.data(), report.size()); });
  const bool ended = write.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  // An unbounded write ends only when the other end goes: close it, so the test ends either way.
  if (!ended) pipe.ClosePrinter();
  EXPECT_TRUE(ended) << "the write still waits after 3 s";
  EXPECT_EQ(write.get(), -1);
}

}  // namespace
}  // namespace quillon
