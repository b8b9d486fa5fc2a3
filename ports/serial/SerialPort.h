#pragma once
// The serial link: exclusive open, any baud rate, and blocking reads governed by the interval
// and total time-outs of the serial driver's record. POSIX and Win32 each define the
// operations in a file of their own.
#include <string>

#include "ports/PortContext.h"
#include "ports/VirtualPort.h"
#include "ports/serial/SerialException.h"

namespace quillon {

#ifdef _WIN32
using SerialHandle = void*;                                        // a HANDLE
inline void* const kNoSerialHandle = reinterpret_cast<void*>(-1);  // INVALID_HANDLE_VALUE
#else
using SerialHandle = int;
inline constexpr int kNoSerialHandle = -1;
#endif

class CSerialPort : public CVirtualPort, public PortContext {
 public:
  static constexpr unsigned kPurgeTxAbort = 0x01;
  static constexpr unsigned kPurgeRxAbort = 0x02;
  static constexpr unsigned kPurgeTxClear = 0x04;
  static constexpr unsigned kPurgeRxClear = 0x08;
  static constexpr unsigned kPurgeAll = 0x0F;

  CSerialPort() = default;
  ~CSerialPort() override;
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  using CVirtualPort::Open;
  using CVirtualPort::Read;
  using CVirtualPort::Write;

  void Open(const char* devicePath, std::uint32_t baud, Parity parity, std::uint8_t dataBits, StopBits stopBits,
            FlowControl flow, bool overlapped) override;
  void Open(const std::string& port, std::uint32_t baud, Parity parity, std::uint8_t dataBits, StopBits stopBits,
            FlowControl flow, bool overlapped) override;
  bool IsOpen() const override { return m_hComm != kNoSerialHandle; }
  int Read(void* buffer, int count, int delayMs) override;
  int Write(const void* data, int count) override;
  void PurgeReceive() override { Purge(kPurgeRxClear); }
  void PurgeTransmit() override { Purge(kPurgeTxClear); }
  void CancelPendingIo() override;
  void Close() override;
  void GetCommStatus(CommStatus& status) override;
  void ClearErrors(std::uint32_t& errors) override;
  void SetTimeouts(const CommTimeouts& timeouts) override;
  void GetLineSettings(LineSettings& settings) override;
  void SetLineSettings(const LineSettings& settings) override;
  // The driver's drain, and at least the wire time of the bytes at the line's rate.
  void WaitUntilSent(std::chrono::steady_clock::time_point writeBegan, int bytes) override;

  void Purge(unsigned flags);
  const std::string& DevicePath() const { return path_; }
  // The line rate the open port runs at; 0 when closed.
  std::uint32_t CurrentBaud() const;
  // The system's error code of the last Open that failed; 0 after one that succeeded.
  std::uint32_t LastOpenError() const { return lastOpenError_; }

 private:
  void RequireOpen() const;
  [[noreturn]] void FailOpen(std::uint32_t error);
  // Waits until the driver has sent what was written (nothing to wait for on a pty).
  void DrainOutput();
  void ApplyLine(std::uint32_t baud, Parity parity, std::uint8_t dataBits, StopBits stopBits, FlowControl flow);

  SerialHandle m_hComm = kNoSerialHandle;
  std::uint32_t lastOpenError_ = 0;
  std::string path_;
  CommTimeouts timeouts_{};
};

// Gives every port this process holds back to other users without closing it. Runs at
// exit by itself; async-signal-safe, so a handler for a fatal signal may call it too.
void ReleaseExclusiveUse();

}  // namespace quillon
