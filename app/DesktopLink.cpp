/*
 * Routes link operations to the serial, USB or Bluetooth link that g_nPortKind names. Select
 * changes the kind and points g_pActivePort at the port recorded for it, which may still be null.
 * Open makes a missing USB or Bluetooth link through Made, records its port and opens it. Open,
 * Close and Select ask Usable() first and change nothing when it says no.
 */
#include "app/DesktopLink.h"

#include <mutex>

#include "base/InstalledUi.h"

namespace quillon {

namespace {

constexpr std::uint32_t kStartRate = 115200;

}  // namespace

DesktopLink::DesktopLink(std::unique_ptr<Link> usb)
    : OwnedLink(InstalledUi(), nullptr),
      serialLink_(std::string(), kStartRate, InstalledUi()),
      usbLink_(std::move(usb)) {
  // A device handed in is there from the start.
  if (usbLink_) g_pUsbPort = dynamic_cast<CUSBPort*>(usbLink_->Port());
}

DesktopLink::~DesktopLink() = default;

std::string DesktopLink::Name() const {
  switch (Kind()) {
    case PORT_BT: return "Bluetooth";
    case PORT_USB: return "USB";
    default: return SerialPath();
  }
}

bool DesktopLink::Open() {
  if (!Usable()) return false;
  switch (Kind()) {
    case PORT_BT: {
      Link& bt = Bluetooth();
      g_pBthPort = dynamic_cast<CBTHPort*>(bt.Port());
      const bool open = bt.Open();
      // Set whether or not opening worked, so Port() gives the Bluetooth port even after a failed
      // attempt.
      g_pActivePort = g_pBthPort.load();
      return open;
    }
    case PORT_USB: {
      Link& usb = Usb();
      if (!g_pUsbPort) g_pUsbPort = dynamic_cast<CUSBPort*>(usb.Port());
      const bool open = usb.Open();
      g_pActivePort = usb.Port();
      return open;
    }
    case PORT_COMM: {
      PortLock lock(*this);
      if (!lock.Owned()) return false;
      g_pSerialPort = &serialLink_.SerialPort();
      g_pActivePort = g_pSerialPort.load();
      return serialLink_.Open();
    }
    default: return false;
  }
}

bool DesktopLink::Close() {
  // Checked before the unlimited wait: a job's worker may be sending to this very thread.
  if (!Usable()) return false;
  std::lock_guard<std::recursive_timed_mutex> lock(Mutex());
  // The serial link's own Close() does the whole job; for the other kinds the port is closed and
  // WM_PORT_CLOSED sent here.
  if (Kind() == PORT_COMM) return serialLink_.Close();
  if (CVirtualPort* port = Port()) port->Close();
  Ui().SendMainMessage(WM_PORT_CLOSED);
  return true;
}

bool DesktopLink::Select(int kind) {
  if (!Usable()) return false;
  const int before = Kind();
  if (kind == PORT_BT && before != PORT_BT) g_pActivePort = g_pBthPort.load();
  if (kind == PORT_COMM && before != PORT_COMM) g_pActivePort = g_pSerialPort.load();
  // Taken again even when USB was already chosen, because WatchedUsbPort may have recorded the
  // port since then.
  if (kind == PORT_USB) g_pActivePort = g_pUsbPort.load();
  g_nPortKind = kind;
  return true;
}

CUSBPort* DesktopLink::WatchedUsbPort() {
  if (Kind() != PORT_USB) return nullptr;
  if (!g_pUsbPort) g_pUsbPort = dynamic_cast<CUSBPort*>(Usb().Port());
  return g_pUsbPort;
}

void DesktopLink::UseSettings(const LinkSettings& settings) {
  std::lock_guard<std::mutex> lock(partsMutex_);
  settings_ = settings;
}

// Callers hold partsMutex_, which guards settings_. It is not recursive, so locking it again here
// would deadlock.
std::unique_ptr<Link> DesktopLink::Made(int kind) {
  LinkAddress address;
  address.kind = kind;
  return MakeLink(address, settings_, InstalledUi());
}

Link& DesktopLink::Usb() {
  std::lock_guard<std::mutex> lock(partsMutex_);
  if (!usbLink_) usbLink_ = Made(PORT_USB);
  return *usbLink_;
}

Link& DesktopLink::Bluetooth() {
  std::lock_guard<std::mutex> lock(partsMutex_);
  if (!btLink_) btLink_ = Made(PORT_BT);
  return *btLink_;
}

void DesktopLink::LetGoOfSerialDevice(const std::string& path) {
  CSerialPort* port = SerialPort();
  if (!port || !port->IsOpen() || port->DevicePath() != path || !Ownership().UsableHere()) return;
  if (Kind() == PORT_COMM) {
    Close();
    return;
  }
  std::lock_guard<std::recursive_timed_mutex> lock(Mutex());
  port->Close();
}

}  // namespace quillon
