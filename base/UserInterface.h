#pragma once
// The one seam through which the core reaches the person at the screen: message boxes,
// the choice among several Bluetooth printers, link-state messages to the main window,
// the wait cursor and log boxes. The desktop program, the CLI and the tests each install
// their own implementation.
#include <cstdint>
#include <string>
#include <vector>

#include "base/RemoteDev.h"

namespace quillon {

constexpr int WM_USER = 0x0400;
constexpr int WM_PORT_ERROR = WM_USER + 1000;
constexpr int WM_PORT_OPENED = WM_USER + 1010;
constexpr int WM_PORT_CLOSED = WM_USER + 1020;
constexpr int WM_BAUD_CHANGED = WM_USER + 1050;
constexpr int WM_DOWNLOAD_DONE = WM_USER + 2000;

// A multi-line text box that log lines are appended to (a page's log box, the main
// window's hidden diagnostic log). Implementations must accept calls from any thread.
class LogBox {
 public:
  virtual ~LogBox() = default;
  virtual void AppendText(const std::string& text) = 0;
};

class IUserInterface {
 public:
  virtual ~IUserInterface() = default;
  // A plain message box with an OK button; returns when the user has dismissed it.
  virtual void ShowMessage(const std::string& text) = 0;
  // Lets the user pick one of several printers; returns its index, or -1 when cancelled.
  virtual int ChooseRemoteDevice(const std::vector<RemoteDev>& devices) = 0;
  // A message to the main window, handled before the call returns (sent synchronously).
  virtual void SendMainMessage(int message, std::uint32_t wParam = 0) = 0;
  // A message to the main window that is handled later (posted).
  virtual void PostMainMessage(int message, std::uint32_t wParam = 0) = 0;
  virtual void SetWaitCursor(bool on) = 0;
};

// The implementation in use; never null (a silent one is installed at start).
IUserInterface& Ui();
// Installs an implementation (null restores the silent one). The caller keeps ownership.
void SetUi(IUserInterface* ui);

}  // namespace quillon
