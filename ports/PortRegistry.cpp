/*
 * Keeps the process's one link in globals and works on it through free functions; RegistryLink
 * forwards to these and holds no state of its own. g_nPortKind decides which opening function
 * runs, and each port object is created at its first opening and then reused. Opening, closing and
 * choosing a kind ask g_linkOwnership first, while g_portMutex is held for a serial opening and
 * for closing.
 */
#include "ports/PortRegistry.h"

#include "base/UserInterface.h"
#include "ports/PortTexts.h"
#include "ports/bluetooth/BthPort.h"
#include "ports/hid/UsbPort.h"
#include "ports/serial/SerialLink.h"
#include "ports/serial/SerialPort.h"

namespace quillon {

CBTHPort* g_pBthPort = nullptr;
CUSBPort* g_pUsbPort = nullptr;
CSerialPort* g_pSerialPort = nullptr;
CVirtualPort* g_pActivePort = nullptr;
int g_nPortKind = PORT_COMM;
std::string g_nComPort;
std::uint32_t g_nBaudRate = 115200;
std::recursive_timed_mutex g_portMutex;
LinkOwnership g_linkOwnership;

namespace {

// The globals above as one link value. Its messages go to the window through the process's
// seam, its trace to the window's diagnostic log.
class RegistryLink : public Link {
 public:
  int Kind() const override { return g_nPortKind; }
  std::string Name() const override {
    switch (g_nPortKind) {
      case PORT_BT: return "Bluetooth";
      case PORT_USB: return "USB";
      // Empty until a port is chosen; SerialFailure() then returns no text, as kNoComPort has been
      // shown already.
      default: return g_nComPort;
    }
  }
  bool Open() override { return OpenActivePort(); }
  bool Close() override { return ClosePort(); }
  CVirtualPort* Port() const override { return g_pActivePort; }
  std::uint32_t Baud() const override { return g_nBaudRate; }
  void SetBaud(std::uint32_t baud) override { g_nBaudRate = baud; }
  bool TryLock(int waitMs) override { return TryLockPort(waitMs); }
  void Unlock() override { UnlockPort(); }
  LinkOwnership& Ownership() override { return g_linkOwnership; }
  IUserInterface& Ui() override { return quillon::Ui(); }
};

}  // namespace

Link& ActiveLink() {
  static RegistryLink link;
  return link;
}

bool TryLockPort(int waitMs) { return LockLink(g_portMutex, g_linkOwnership, waitMs); }

void UnlockPort() { g_portMutex.unlock(); }

bool OpenBluetoothPort() {
  if (!g_linkOwnership.CheckUsable()) return false;
  if (!g_pBthPort) {
    g_pBthPort = new CBTHPort();
    // Discovery runs once, with the new object, and not again at later openings.
    g_pBthPort->DiscoverAndSelect();
  }
  // The arguments mean nothing to Bluetooth.
  g_pBthPort->Open(std::string("1"), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
  g_pActivePort = g_pBthPort;
  const bool open = g_pBthPort->IsOpen();
  if (open) Ui().SendMainMessage(WM_PORT_OPENED);
  return open;
}

bool OpenUsbPort() {
  if (!g_linkOwnership.CheckUsable()) return false;
  if (!g_pUsbPort) g_pUsbPort = new CUSBPort();
  g_pUsbPort->Open(std::string("1"), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
  // Set even when the opening failed, so that LinkOpenFailure() can reach this port through Port()
  // and read the reason; a non-null active port is therefore not proof of an open one.
  g_pActivePort = g_pUsbPort;
  const bool open = g_pUsbPort->IsOpen();
  if (open) Ui().SendMainMessage(WM_PORT_OPENED);
  return open;
}

bool OpenSerialPort(const std::string& port, std::uint32_t baud) {
  if (!g_linkOwnership.CheckUsable()) return false;
  if (!TryLockPort()) return false;
  // Takes over the lock TryLockPort() has already acquired, so each return below frees it.
  std::lock_guard<std::recursive_timed_mutex> lock(g_portMutex, std::adopt_lock);
  if (!g_pSerialPort) g_pSerialPort = new CSerialPort();
  g_pActivePort = g_pSerialPort;
  // A port already open counts as success as it stands; the port and baud arguments are not
  // applied to it.
  if (g_pSerialPort->IsOpen()) return true;
  if (g_nComPort.empty()) {
    Ui().ShowMessage(texts::kNoComPort);
    return false;
  }
  return OpenSerialLine(*g_pSerialPort, port, baud, Ui());
}

bool OpenActivePort() {
  switch (g_nPortKind) {
    case PORT_BT: return OpenBluetoothPort();
    case PORT_COMM: return OpenSerialPort(g_nComPort, g_nBaudRate);
    case PORT_USB: return OpenUsbPort();
    default: return false;
  }
}

bool ClosePort() {
  // Checked before the unlimited wait: a job's worker may be sending to this very thread.
  if (!g_linkOwnership.CheckUsable()) return false;
  std::lock_guard<std::recursive_timed_mutex> lock(g_portMutex);
  if (g_nPortKind == PORT_COMM) return CloseSerialLine(g_pSerialPort, Ui());
  // Before the first opening there may be no port to close, yet the main window is still told.
  if (g_pActivePort) g_pActivePort->Close();
  Ui().SendMainMessage(WM_PORT_CLOSED);
  return false;
}

bool SelectPortKind(int kind) {
  if (!g_linkOwnership.CheckUsable()) return false;
  // The object is null if that kind was never opened: going from serial to a Bluetooth link not
  // yet used leaves no active port until OpenBluetoothPort() creates one. Nothing is opened or
  // closed here.
  if (kind == PORT_BT && g_nPortKind != PORT_BT) g_pActivePort = g_pBthPort;
  if (kind == PORT_COMM && g_nPortKind != PORT_COMM) g_pActivePort = g_pSerialPort;
  if (kind == PORT_USB) g_pActivePort = g_pUsbPort;
  g_nPortKind = kind;
  return true;
}

void ResetPortRegistryForTests() {
  // Only the port lock is taken: g_linkOwnership is neither asked nor reset, so a claim still held
  // outlives this call.
  std::lock_guard<std::recursive_timed_mutex> lock(g_portMutex);
  if (g_pSerialPort) g_pSerialPort->Close();
  delete g_pSerialPort;
  delete g_pUsbPort;
  delete g_pBthPort;
  g_pSerialPort = nullptr;
  g_pUsbPort = nullptr;
  g_pBthPort = nullptr;
  // It points at one of the objects just deleted, so it must be cleared with them.
  g_pActivePort = nullptr;
  g_nPortKind = PORT_COMM;
  g_nComPort.clear();
  g_nBaudRate = 115200;
}

}  // namespace quillon
