#pragma once
// The three long-lived port objects, the pointer to the one in use, the functions that
// open and close the chosen link, and the process-wide port lock.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "ports/LinkClaim.h"

namespace quillon {

class CVirtualPort;
class CSerialPort;
class CUSBPort;
class CBTHPort;

enum PortKind : int { PORT_BT = 0, PORT_COMM = 1, PORT_USB = 2 };

extern CBTHPort* g_pBthPort;
extern CUSBPort* g_pUsbPort;
extern CSerialPort* g_pSerialPort;
extern CVirtualPort* g_pActivePort;
extern int g_nPortKind;
// The serial port chosen by the user, named by its device path; empty means none chosen.
extern std::string g_nComPort;
extern std::uint32_t g_nBaudRate;
extern std::recursive_timed_mutex g_portMutex;
// Who may use the link the globals above describe: a download job claims it for its whole
// run (ports/LinkClaim.h). With the lock, what a link will carry once links are values.
extern LinkOwnership g_linkOwnership;

// Takes g_portMutex with the usual 200 ms wait (through the scaled clock). Refused, without
// waiting, while a job on another thread has claimed the link (ports/LinkClaim.h).
bool TryLockPort(int waitMs = 200);
void UnlockPort();

// Holds g_portMutex for a scope once it was obtained; releases it exactly once.
class PortLock {
 public:
  explicit PortLock(int waitMs = 200) : owned_(TryLockPort(waitMs)) {}
  ~PortLock() { Release(); }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  bool Owned() const { return owned_; }
  void Release() {
    if (owned_) UnlockPort();
    owned_ = false;
  }

 private:
  bool owned_;
};

// While a job on another thread has claimed the link, these refuse with kLinkInUseMessage
// and touch nothing (no port call, no message to the main window).
bool OpenBluetoothPort();
bool OpenUsbPort();
bool OpenSerialPort(const std::string& port, std::uint32_t baud);
bool OpenActivePort();
bool ClosePort();

// Claims the link for a job. A transaction running on another thread finishes its exchange
// first (the port lock is taken for a moment, with the usual wait). Holds nothing when the
// link is claimed already or the lock stays busy; `refusal` then gets the text to show.
LinkClaim ClaimLink(const char** refusal = nullptr);

// The link choice: sets g_nPortKind and points g_pActivePort at that kind's object (the
// Bluetooth and serial objects only when the kind changes, the USB object always). Refused
// like the functions above while the link is claimed elsewhere; false then.
bool SelectPortKind(int kind);

// Serial read and write time-outs applied by every serial open.
constexpr std::uint32_t kSerialReadInterval = 200;
constexpr std::uint32_t kSerialReadMultiplier = 100;
constexpr std::uint32_t kSerialReadConstant = 100;
constexpr std::uint32_t kSerialWriteMultiplier = 100;
constexpr std::uint32_t kSerialWriteConstant = 1000;

// Forgets the port objects and restores the start-up state (tests only; the objects are
// otherwise kept until the process ends).
void ResetPortRegistryForTests();

}  // namespace quillon
