/*
 * Opens and closes a serial port on behalf of a link and reports the outcome to the user interface
 * as messages. The two free functions do the work on any CSerialPort and turn its exceptions into
 * a bool; SerialLink adds the checks, the lock, and the path and rate for the next opening. Path
 * and rate can change while the port is open, and take effect at the next open.
 */
#include "ports/serial/SerialLink.h"

#include "ports/PortTexts.h"

namespace quillon {

bool OpenSerialLine(CSerialPort& port, const std::string& path, std::uint32_t baud, IUserInterface& ui) {
  if (port.IsOpen()) return true;
  bool result = false;
  try {
    port.Open(path, baud, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
    // The calls below need an open port, and the time-outs must be in place before the first read.
    if (port.IsOpen()) {
      CommTimeouts timeouts;
      timeouts.ReadIntervalTimeout = kSerialReadInterval;
      timeouts.ReadTotalTimeoutMultiplier = kSerialReadMultiplier;
      timeouts.ReadTotalTimeoutConstant = kSerialReadConstant;
      timeouts.WriteTotalTimeoutMultiplier = kSerialWriteMultiplier;
      timeouts.WriteTotalTimeoutConstant = kSerialWriteConstant;
      port.SetTimeouts(timeouts);
      std::uint32_t errors = 0;
      port.ClearErrors(errors);
      port.Purge(CSerialPort::kPurgeAll);
      result = true;
    }
  } catch (const CSerialException&) {
    // Open can throw with the port already held, when the line settings are refused; closing gives
    // it back.
    if (port.IsOpen()) port.Close();
    ui.SendMainMessage(WM_PORT_ERROR);
    result = false;
  }
  if (port.IsOpen()) ui.SendMainMessage(WM_PORT_OPENED);
  return result;
}

// A null port counts as closed: WM_PORT_CLOSED is sent and the result is true.
bool CloseSerialLine(CSerialPort* port, IUserInterface& ui) {
  bool result = true;
  try {
    if (port) port->Close();
  } catch (const CSerialException&) {
    ui.SendMainMessage(WM_PORT_ERROR);
    result = false;
  }
  ui.SendMainMessage(WM_PORT_CLOSED);
  return result;
}

SerialLink::SerialLink(std::string path, std::uint32_t baud, IUserInterface& ui, LogBox* log)
    : OwnedLink(ui, log), path_(std::move(path)), baud_(baud) {
  port_.SetContext(&ui, log);
}

// An exception leaving a destructor would end the program, so a failed close is dropped here.
SerialLink::~SerialLink() {
  try {
    port_.Close();
  } catch (const CSerialException&) {
  }
}

int SerialLink::Kind() const { return PORT_COMM; }

// Returns a copy under the path's own mutex, so it does not wait for a job that holds the link.
std::string SerialLink::Name() const {
  std::lock_guard<std::mutex> lock(pathMutex_);
  return path_;
}

void SerialLink::SetPath(std::string path) {
  std::lock_guard<std::mutex> lock(pathMutex_);
  path_ = std::move(path);
}

bool SerialLink::Open() {
  if (!Usable()) return false;
  PortLock lock(*this);
  if (!lock.Owned()) return false;
  // An open port succeeds without a second WM_PORT_OPENED, even if the path has since been
  // emptied.
  if (port_.IsOpen()) return true;
  const std::string path = Name();
  if (path.empty()) {
    Ui().ShowMessage(texts::kNoComPort);
    return false;
  }
  return OpenSerialLine(port_, path, baud_.load(), Ui());
}

bool SerialLink::Close() {
  // Checked before the unlimited wait: a job's worker may be waiting on this very thread.
  if (!Usable()) return false;
  std::lock_guard<std::recursive_timed_mutex> lock(Mutex());
  return CloseSerialLine(&port_, Ui());
}

}  // namespace quillon
