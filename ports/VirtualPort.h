#pragma once
// The one port interface every sender talks through, whatever link is behind it.
#include <chrono>
#include <cstdint>
#include <string>

namespace quillon {

enum Parity : int { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2, PARITY_MARK = 3, PARITY_SPACE = 4 };
enum StopBits : int { STOPBITS_ONE = 0, STOPBITS_ONE_AND_HALF = 1, STOPBITS_TWO = 2 };
enum FlowControl : int {
  FLOW_NONE = 0,
  FLOW_CTS_RTS = 1,
  FLOW_CTS_DTR = 2,
  FLOW_DSR_RTS = 3,
  FLOW_DSR_DTR = 4,
  FLOW_XON_XOFF = 5,
};

// Read and write time-outs in milliseconds, with the meaning of the serial driver's record:
// a read of n bytes ends after ReadIntervalTimeout without a new byte, or after
// ReadTotalTimeoutMultiplier * n + ReadTotalTimeoutConstant in all.
struct CommTimeouts {
  std::uint32_t ReadIntervalTimeout = 0;
  std::uint32_t ReadTotalTimeoutMultiplier = 0;
  std::uint32_t ReadTotalTimeoutConstant = 0;
  std::uint32_t WriteTotalTimeoutMultiplier = 0;
  std::uint32_t WriteTotalTimeoutConstant = 0;
};

// Bytes waiting in the driver's queues.
struct CommStatus {
  std::uint32_t cbInQue = 0;
  std::uint32_t cbOutQue = 0;
};

// Line settings of a serial device.
struct LineSettings {
  std::uint32_t BaudRate = 0;
  std::uint8_t ByteSize = 8;
  int Parity = PARITY_NONE;
  int StopBits = STOPBITS_ONE;
  bool OutxCtsFlow = false;
  bool OutxDsrFlow = false;
  bool RtsHandshake = false;
  bool DtrHandshake = false;
  bool DsrSensitivity = false;
  bool OutX = false;
  bool InX = false;
  char XonChar = 0x11;
  char XoffChar = 0x13;
  std::uint16_t XonLim = 0;
  std::uint16_t XoffLim = 0;
};

// Error flags returned by ClearErrors (overrun, parity, framing, break).
enum CommErrors : std::uint32_t {
  CE_RXOVER = 0x1,
  CE_OVERRUN = 0x2,
  CE_RXPARITY = 0x4,
  CE_FRAME = 0x8,
  CE_BREAK = 0x10
};

struct OverlappedIo;  // never used for a request; kept so every link offers the same operations

class CVirtualPort {
 public:
  virtual ~CVirtualPort() = default;

  // Slot 0: open the device at a path; failures are raised (serial).
  virtual void Open(const char* devicePath, std::uint32_t baud, Parity parity, std::uint8_t dataBits, StopBits stopBits,
                    FlowControl flow, bool overlapped);
  // Slot 1: open by port; on Linux the serial port is named (a device path), Bluetooth and
  // USB ignore every argument.
  virtual void Open(const std::string& port, std::uint32_t baud, Parity parity, std::uint8_t dataBits,
                    StopBits stopBits, FlowControl flow, bool overlapped) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Read(void* buffer, std::uint32_t count, OverlappedIo* overlapped, std::uint32_t* bytesRead);
  // One read governed by the link's time-outs; returns the bytes read (0 when nothing came).
  virtual int Read(void* buffer, int count, int delayMs) = 0;
  virtual void Write(const void* data, std::uint32_t count, OverlappedIo* overlapped, std::uint32_t* written);
  virtual int Write(const void* data, int count) = 0;
  virtual void PurgeReceive();
  virtual void PurgeTransmit();
  virtual void CancelPendingIo();
  virtual void Close();
  virtual void GetCommStatus(CommStatus& status);
  virtual void ClearErrors(std::uint32_t& errors);
  virtual void SetTimeouts(const CommTimeouts& timeouts);
  virtual void GetLineSettings(LineSettings& settings);
  virtual void SetLineSettings(const LineSettings& settings);
  // Returns once the `bytes` written from `writeBegan` (the clock's Now()) have left for the
  // printer. A write returns as soon as its bytes are queued; links that send at once
  // have nothing to wait for.
  virtual void WaitUntilSent(std::chrono::steady_clock::time_point writeBegan, int bytes);
};

}  // namespace quillon
