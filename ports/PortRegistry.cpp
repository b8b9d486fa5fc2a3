#include "ports/PortRegistry.h"

#include "app/Clock.h"
#include "app/UserInterface.h"
#include "ports/BthPort.h"
#include "ports/SerialPort.h"
#include "ports/UsbPort.h"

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

bool TakePortMutex(int waitMs) {
  const std::chrono::milliseconds wait(clock::ScaledMs(waitMs));
#if defined(__SANITIZE_THREAD__)
  // A steady-clock wait ends up in pthread_mutex_clocklock, which gcc 12's ThreadSanitizer
  // does not intercept: it would never see the lock taken and flag every unlock. The
  // real-time wait goes through pthread_mutex_timedlock, which it does see.
  return g_portMutex.try_lock_until(std::chrono::system_clock::now() + wait);
#else
  return g_portMutex.try_lock_for(wait);
#endif
}

}  // namespace

bool TryLockPort(int waitMs) {
  if (!g_linkOwnership.UsableHere()) return false;
  if (!TakePortMutex(waitMs)) return false;
  // The link may have been claimed while this thread waited.
  if (g_linkOwnership.UsableHere()) return true;
  g_portMutex.unlock();
  return false;
}

void UnlockPort() { g_portMutex.unlock(); }

bool OpenBluetoothPort() {
  if (!g_linkOwnership.CheckUsable()) return false;
  if (!g_pBthPort) {
    g_pBthPort = new CBTHPort();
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
  g_pActivePort = g_pUsbPort;
  const bool open = g_pUsbPort->IsOpen();
  if (open) Ui().SendMainMessage(WM_PORT_OPENED);
  return open;
}

bool OpenSerialPort(const std::string& port, std::uint32_t baud) {
  if (!g_linkOwnership.CheckUsable()) return false;
  PortLock lock;
  if (!lock.Owned()) return false;
  if (!g_pSerialPort) g_pSerialPort = new CSerialPort();
  g_pActivePort = g_pSerialPort;
  if (g_pSerialPort->IsOpen()) return true;
  if (g_nComPort.empty()) {
    Ui().ShowMessage("Please set COM port first！");
    return false;
  }
  bool result = false;
  try {
    g_pSerialPort->Open(port, baud, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
    if (g_pSerialPort->IsOpen()) {
      CommTimeouts timeouts;
      timeouts.ReadIntervalTimeout = kSerialReadInterval;
      timeouts.ReadTotalTimeoutMultiplier = kSerialReadMultiplier;
      timeouts.ReadTotalTimeoutConstant = kSerialReadConstant;
      timeouts.WriteTotalTimeoutMultiplier = kSerialWriteMultiplier;
      timeouts.WriteTotalTimeoutConstant = kSerialWriteConstant;
      g_pSerialPort->SetTimeouts(timeouts);
      std::uint32_t errors = 0;
      g_pSerialPort->ClearErrors(errors);
      g_pSerialPort->Purge(CSerialPort::kPurgeAll);
      result = true;
    }
  } catch (const CSerialException&) {
    if (g_pSerialPort->IsOpen()) g_pSerialPort->Close();
    Ui().SendMainMessage(WM_PORT_ERROR);
    result = false;
  }
  if (g_pSerialPort->IsOpen()) Ui().SendMainMessage(WM_PORT_OPENED);
  return result;
}

bool OpenActivePort() {
  switch (g_nPortKind) {
    case PORT_BT:
      return OpenBluetoothPort();
    case PORT_COMM:
      return OpenSerialPort(g_nComPort, g_nBaudRate);
    case PORT_USB:
      return OpenUsbPort();
    default:
      return false;
  }
}

bool ClosePort() {
  // Checked before the unlimited wait: a job's worker may be sending to this very thread.
  if (!g_linkOwnership.CheckUsable()) return false;
  std::lock_guard<std::recursive_timed_mutex> lock(g_portMutex);
  bool result = false;
  if (g_nPortKind == PORT_COMM) {
    try {
      if (g_pSerialPort) g_pSerialPort->Close();
      result = true;
    } catch (const CSerialException&) {
      Ui().SendMainMessage(WM_PORT_ERROR);
      result = false;
    }
  } else if (g_pActivePort) {
    g_pActivePort->Close();
  }
  Ui().SendMainMessage(WM_PORT_CLOSED);
  return result;
}

LinkClaim ClaimLink(const char** refusal) {
  auto refuse = [refusal](const char* text) {
    if (refusal) *refusal = text;
    return LinkClaim();
  };
  if (g_linkOwnership.Claimed()) return refuse(kLinkInUseMessage);
  // Taking the lock means no transaction is halfway through an exchange when the claim begins.
  PortLock lock;
  if (!lock.Owned()) return refuse(g_linkOwnership.Claimed() ? kLinkInUseMessage : "Serial port is busy!");
  LinkClaim claim = g_linkOwnership.Claim();
  if (!claim) return refuse(kLinkInUseMessage);
  return claim;
}

bool SelectPortKind(int kind) {
  if (!g_linkOwnership.CheckUsable()) return false;
  if (kind == PORT_BT && g_nPortKind != PORT_BT) g_pActivePort = g_pBthPort;
  if (kind == PORT_COMM && g_nPortKind != PORT_COMM) g_pActivePort = g_pSerialPort;
  if (kind == PORT_USB) g_pActivePort = g_pUsbPort;
  g_nPortKind = kind;
  return true;
}

void ResetPortRegistryForTests() {
  std::lock_guard<std::recursive_timed_mutex> lock(g_portMutex);
  if (g_pSerialPort) g_pSerialPort->Close();
  delete g_pSerialPort;
  delete g_pUsbPort;
  delete g_pBthPort;
  g_pSerialPort = nullptr;
  g_pUsbPort = nullptr;
  g_pBthPort = nullptr;
  g_pActivePort = nullptr;
  g_nPortKind = PORT_COMM;
  g_nComPort.clear();
  g_nBaudRate = 115200;
}

}  // namespace quillon
