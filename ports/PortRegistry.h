#pragma once
// The desktop's one link: the three long-lived port objects, the pointer to the one in use,
// the functions that open and close the chosen link, and its port lock. ActiveLink() hands
// the same link to the core as a value.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "ports/Link.h"
#include "ports/LinkClaim.h"

namespace quillon {

class CVirtualPort;
class CSerialPort;
class CUSBPort;
class CBTHPort;

extern CBTHPort* g_pBthPort;
extern CUSBPort* g_pUsbPort;
extern CSerialPort* g_pSerialPort;
extern CVirtualPort* g_pActivePort;
extern int g_nPortKind;
// The serial port chosen by the user, named by its device path (a string where the original
// held a number); empty means none chosen.
extern std::string g_nComPort;
extern std::uint32_t g_nBaudRate;
extern std::recursive_timed_mutex g_portMutex;
// Who may use the link the globals above describe: a download job claims it for its whole run.
extern LinkOwnership g_linkOwnership;

// The link the globals above describe, as the core takes it.
Link& ActiveLink();

// Takes g_portMutex with the usual 200 ms wait (through the scaled clock). Refused, without
// waiting, while a job on another thread has claimed the link.
bool TryLockPort(int waitMs = 200);
void UnlockPort();

// While a job on another thread has claimed the link, these refuse with texts::kLinkInUse
// and touch nothing (no port call, no message to the main window).
bool OpenBluetoothPort();
bool OpenUsbPort();
bool OpenSerialPort(const std::string& port, std::uint32_t baud);
bool OpenActivePort();
bool ClosePort();

// The link choice: sets g_nPortKind and points g_pActivePort at that kind's object (the
// Bluetooth and serial objects only when the kind changes, the USB object always). Refused
// like the functions above while the link is claimed elsewhere; false then.
bool SelectPortKind(int kind);

// Forgets the port objects and restores the start-up state (tests only; the objects are
// otherwise kept until the process ends).
void ResetPortRegistryForTests();

}  // namespace quillon
