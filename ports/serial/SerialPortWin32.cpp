// The serial link on Windows: the COM device itself does what the POSIX layer emulates
// (exclusive open, the time-out record, purge and the error word).
#include "base/Clock.h"
#include "base/UserInterface.h"
#include "base/Utf16Win32.h"
#include "ports/PortTexts.h"
#include "ports/serial/SerialPort.h"
// After our headers: windows.h defines macros with some of our names.
#include "ports/serial/SerialLineWin32.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace quillon {
namespace {

// A user types COM7 (or com7, or 7, or COM7: as the old DOS name has it, or pastes it with a
// space around it); CreateFile needs the device name space for COM10 and up.
std::string DevicePathFor(const std::string& typed) {
  const std::size_t first = typed.find_first_not_of(" \t");
  std::string port = first == std::string::npos ? std::string() : typed.substr(first);
  while (!port.empty() && (port.back() == ' ' || port.back() == '\t')) port.pop_back();
  if (port.rfind("\\\\.\\", 0) == 0) return port;
  if (!port.empty() && port.back() == ':') port.pop_back();
  const bool digitsOnly = !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
  return "\\\\.\\" + (digitsOnly ? "COM" + port : port);
}

// Test clocks run faster; the driver's own time-outs have to follow them.
DWORD ScaledTimeout(std::uint32_t ms) {
  if (ms == 0 || ms == MAXDWORD) return ms;
  return static_cast<DWORD>(clock::ScaledMs(static_cast<int>(std::min<std::uint32_t>(ms, INT_MAX))));
}

}  // namespace

CSerialPort::~CSerialPort() { Close(); }

void CSerialPort::Open(const std::string& port, std::uint32_t baud, Parity parity, std::uint8_t dataBits,
                       StopBits stopBits, FlowControl flow, bool overlapped) {
  Open(DevicePathFor(port).c_str(), baud, parity, dataBits, stopBits, flow, overlapped);
}

void CSerialPort::Open(const char* devicePath, std::uint32_t baud, Parity parity, std::uint8_t dataBits,
                       StopBits stopBits, FlowControl flow, bool overlapped) {
  Close();
  lastOpenError_ = 0;
  // No sharing: the driver refuses every other opener while we hold the port.
  HANDLE comm = ::CreateFileW(Utf16FromUtf8(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  if (comm == INVALID_HANDLE_VALUE) FailOpen(::GetLastError());
  m_hComm = comm;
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
  if (m_hComm == kNoSerialHandle) ThrowSerialException(ERROR_INVALID_HANDLE);
}

int CSerialPort::Read(void* buffer, int count, int /*delayMs*/) {
  if (m_hComm == kNoSerialHandle || count <= 0) return 0;
  DWORD got = 0;
  if (!::ReadFile(m_hComm, buffer, static_cast<DWORD>(count), &got, nullptr)) {
    char text[128];
    std::snprintf(text, sizeof text, texts::kSerialReadFailedFormat, static_cast<int>(::GetLastError()));
    PortUi().ShowMessage(text);
    Close();
  }
  return static_cast<int>(got);
}

int CSerialPort::Write(const void* data, int count) {
  RequireOpen();
  if (count <= 0) return 0;
  DWORD written = 0;
  if (!::WriteFile(m_hComm, data, static_cast<DWORD>(count), &written, nullptr)) ThrowSerialException();
  return static_cast<int>(written);
}

void CSerialPort::CancelPendingIo() {
  RequireOpen();
  if (!::CancelIo(m_hComm)) ThrowSerialException();
}

void CSerialPort::Close() {
  if (m_hComm == kNoSerialHandle) return;
  ::CloseHandle(m_hComm);
  m_hComm = kNoSerialHandle;
  path_.clear();
}

void CSerialPort::GetCommStatus(CommStatus& status) {
  RequireOpen();
  DWORD errors = 0;
  COMSTAT stat{};
  if (!::ClearCommError(m_hComm, &errors, &stat)) ThrowSerialException();
  status.cbInQue = stat.cbInQue;
  status.cbOutQue = stat.cbOutQue;
}

void CSerialPort::ClearErrors(std::uint32_t& errors) {
  RequireOpen();
  DWORD word = 0;
  if (!::ClearCommError(m_hComm, &word, nullptr)) ThrowSerialException();
  errors = word;
}

void CSerialPort::SetTimeouts(const CommTimeouts& timeouts) {
  RequireOpen();
  COMMTIMEOUTS t{ScaledTimeout(timeouts.ReadIntervalTimeout), ScaledTimeout(timeouts.ReadTotalTimeoutMultiplier),
                 ScaledTimeout(timeouts.ReadTotalTimeoutConstant), ScaledTimeout(timeouts.WriteTotalTimeoutMultiplier),
                 ScaledTimeout(timeouts.WriteTotalTimeoutConstant)};
  if (!::SetCommTimeouts(m_hComm, &t)) ThrowSerialException();
  timeouts_ = timeouts;
}

void CSerialPort::GetLineSettings(LineSettings& settings) {
  RequireOpen();
  if (const DWORD error = serial_line::Get(m_hComm, settings)) ThrowSerialException(error);
}

void CSerialPort::SetLineSettings(const LineSettings& settings) {
  RequireOpen();
  if (const DWORD error = serial_line::Set(m_hComm, settings)) ThrowSerialException(error);
}

std::uint32_t CSerialPort::CurrentBaud() const {
  if (m_hComm == kNoSerialHandle) return 0;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  return ::GetCommState(m_hComm, &dcb) ? dcb.BaudRate : 0;
}

void CSerialPort::Purge(unsigned flags) {
  RequireOpen();
  if (!::PurgeComm(m_hComm, flags)) ThrowSerialException();
}

// Windows ends an exclusive open with the process: nothing outlives it.
void ReleaseExclusiveUse() {}

}  // namespace quillon
