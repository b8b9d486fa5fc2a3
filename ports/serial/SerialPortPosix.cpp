#include "ports/serial/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/Clock.h"
#include "base/UserInterface.h"
#include "ports/PortTexts.h"
#include "ports/serial/SerialLine.h"

namespace quillon {
namespace {

using Clock = std::chrono::steady_clock;

// Descriptors that hold the exclusive flag, so that it can be cleared on the way out of the
// process too: a pty slave keeps the flag after its last close while its master lives, and
// then only root could open it again. Plain atomics, so a signal handler may walk them.
// Each slot holds a descriptor plus one, so that the zero they start with means empty.
constexpr std::size_t kTrackedPorts = 16;
std::array<std::atomic<int>, kTrackedPorts> g_exclusiveFds{};

void TrackExclusive(int fd) {
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(ReleaseExclusiveUse); });
  for (auto& slot : g_exclusiveFds) {
    int expected = 0;
    if (slot.compare_exchange_strong(expected, fd + 1)) return;
  }
}

void UntrackExclusive(int fd) {
  for (auto& slot : g_exclusiveFds) {
    int expected = fd + 1;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, INT_MAX)) : 0;
}

}  // namespace

CSerialPort::~CSerialPort() { Close(); }

void CSerialPort::Open(const std::string& port, std::uint32_t baud, Parity parity, std::uint8_t dataBits,
                       StopBits stopBits, FlowControl flow, bool overlapped) {
  Open(port.c_str(), baud, parity, dataBits, stopBits, flow, overlapped);
}

void CSerialPort::Open(const char* devicePath, std::uint32_t baud, Parity parity, std::uint8_t dataBits,
                       StopBits stopBits, FlowControl flow, bool /*overlapped*/) {
  Close();
  lastOpenError_ = 0;
  // O_NOCTTY: a printer port must never become the controlling terminal of the tool.
  const int fd = ::open(devicePath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) FailOpen(static_cast<std::uint32_t>(errno));
  // Exclusive use, as the serial driver grants it elsewhere: flock keeps out every other
  // process that also asks for it, TIOCEXCL keeps out later opens by anyone but root.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = (errno == EWOULDBLOCK) ? EBUSY : errno;
    ::close(fd);
    FailOpen(static_cast<std::uint32_t>(error));
  }
  // Tracked before the flag is set: a signal that ends the process right after the ioctl
  // must still find the port to give back.
  TrackExclusive(fd);
  if (::ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    UntrackExclusive(fd);
    ::close(fd);
    FailOpen(static_cast<std::uint32_t>(error));
  }
  m_hComm = fd;
  path_ = devicePath;

  try {
    ApplyLine(baud, parity, dataBits, stopBits, flow);
  } catch (const CSerialException& e) {
    lastOpenError_ = e.m_dwError;
    throw;
  }
}

void CSerialPort::FailOpen(std::uint32_t error) {
  lastOpenError_ = error;
  ThrowSerialException(error);
}

void CSerialPort::RequireOpen() const {
  if (m_hComm < 0) ThrowSerialException(EBADF);
}

int CSerialPort::Read(void* buffer, int count, int /*delayMs*/) {
  if (m_hComm < 0 || count <= 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  const CommTimeouts& t = timeouts_;
  const bool returnAtOnce =
      t.ReadIntervalTimeout == UINT32_MAX && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
  const bool hasTotal = t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0;
  const long long totalMs = static_cast<long long>(t.ReadTotalTimeoutMultiplier) * count + t.ReadTotalTimeoutConstant;
  const auto deadline = Clock::now() + std::chrono::milliseconds(
                                           clock::ScaledMs(static_cast<int>(std::min<long long>(totalMs, INT_MAX))));
  const int intervalMs = (t.ReadIntervalTimeout == 0 || t.ReadIntervalTimeout == UINT32_MAX)
                             ? -1
                             : clock::ScaledMs(static_cast<int>(t.ReadIntervalTimeout));
  int got = 0;
  int failure = 0;
  while (got < count) {
    int waitMs = -1;
    if (returnAtOnce) waitMs = 0;
    if (hasTotal) waitMs = MsUntil(deadline);
    // The interval time-out starts with the first byte received.
    if (got > 0 && intervalMs >= 0) waitMs = waitMs < 0 ? intervalMs : std::min(waitMs, intervalMs);
    pollfd p{m_hComm, POLLIN, 0};
    const int ready = ::poll(&p, 1, waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    if (ready == 0) break;
    const ssize_t n = ::read(m_hComm, out + got, static_cast<size_t>(count - got));
    if (n > 0) {
      got += static_cast<int>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // A hang-up (the device went away) reads as 0 or EIO.
    failure = (n == 0) ? EIO : errno;
    break;
  }
  if (failure != 0) {
    char text[128];
    std::snprintf(text, sizeof text, texts::kSerialReadFailedFormat, failure);
    PortUi().ShowMessage(text);
    Close();
  }
  return got;
}

int CSerialPort::Write(const void* data, int count) {
  RequireOpen();
  if (count <= 0) return 0;
  const auto* in = static_cast<const unsigned char*>(data);
  const CommTimeouts& t = timeouts_;
  const bool hasTotal = t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0;
  const long long totalMs = static_cast<long long>(t.WriteTotalTimeoutMultiplier) * count + t.WriteTotalTimeoutConstant;
  const auto deadline = Clock::now() + std::chrono::milliseconds(
                                           clock::ScaledMs(static_cast<int>(std::min<long long>(totalMs, INT_MAX))));
  int done = 0;
  while (done < count) {
    const ssize_t n = ::write(m_hComm, in + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) ThrowSerialException();
    pollfd p{m_hComm, POLLOUT, 0};
    const int ready = ::poll(&p, 1, hasTotal ? MsUntil(deadline) : -1);
    if (ready < 0 && errno != EINTR) ThrowSerialException();
    if (ready == 0) break;  // write time-out: the count so far is the result
    if (p.revents & (POLLERR | POLLHUP)) ThrowSerialException(EIO);
  }
  return done;
}

void CSerialPort::DrainOutput() {
  while (::tcdrain(m_hComm) != 0 && errno == EINTR) {
  }
}

void CSerialPort::CancelPendingIo() {
  // Every request here is blocking and finished when its call returns: nothing is pending.
  RequireOpen();
}

void CSerialPort::Close() {
  if (m_hComm < 0) return;
  // The flag outlives the close on a pty slave: give the port back to everyone first.
  ::ioctl(m_hComm, TIOCNXCL);
  UntrackExclusive(m_hComm);
  ::close(m_hComm);  // also drops the flock
  m_hComm = -1;
  path_.clear();
}

void CSerialPort::GetCommStatus(CommStatus& status) {
  RequireOpen();
  int in = 0;
  int out = 0;
  if (::ioctl(m_hComm, FIONREAD, &in) != 0) ThrowSerialException();
  if (::ioctl(m_hComm, TIOCOUTQ, &out) != 0) ThrowSerialException();
  status.cbInQue = static_cast<std::uint32_t>(in);
  status.cbOutQue = static_cast<std::uint32_t>(out);
}

void CSerialPort::ClearErrors(std::uint32_t& errors) {
  // Linux keeps no sticky error word to clear; line errors arrive in-band or not at all.
  RequireOpen();
  if (::fcntl(m_hComm, F_GETFD) < 0) ThrowSerialException();
  errors = 0;
}

void CSerialPort::SetTimeouts(const CommTimeouts& timeouts) {
  RequireOpen();
  timeouts_ = timeouts;
}

void CSerialPort::GetLineSettings(LineSettings& settings) {
  RequireOpen();
  if (const int error = serial_line::Get(m_hComm, settings)) ThrowSerialException(static_cast<std::uint32_t>(error));
}

void CSerialPort::SetLineSettings(const LineSettings& settings) {
  RequireOpen();
  if (const int error = serial_line::Set(m_hComm, settings)) ThrowSerialException(static_cast<std::uint32_t>(error));
}

std::uint32_t CSerialPort::CurrentBaud() const { return m_hComm < 0 ? 0 : serial_line::CurrentBaud(m_hComm); }

void ReleaseExclusiveUse() {
  for (auto& slot : g_exclusiveFds) {
    const int fd = slot.load() - 1;
    if (fd >= 0) ::ioctl(fd, TIOCNXCL);
  }
}

void CSerialPort::Purge(unsigned flags) {
  RequireOpen();
  const bool rx = flags & (kPurgeRxClear | kPurgeRxAbort);
  const bool tx = flags & (kPurgeTxClear | kPurgeTxAbort);
  if (!rx && !tx) return;
  const int which = (rx && tx) ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH);
  if (::tcflush(m_hComm, which) != 0) ThrowSerialException();
}

}  // namespace quillon
