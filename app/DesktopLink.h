#pragma once
// The desktop's one link: the serial, USB and Bluetooth links, the choice among them, and one
// command lock and owner over whichever is chosen. The application owns it and hands it to the
// window and the pages as a Link. The members keep the names of the desktop's contract.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ports/LinkAddress.h"
#include "ports/OwnedLink.h"
#include "ports/bluetooth/BthPort.h"
#include "ports/hid/UsbPort.h"
#include "ports/serial/SerialLink.h"

namespace quillon {

class DesktopLink : public OwnedLink {
 public:
  // Messages go through the process's seam as it is installed at the time, the trace to the
  // process's diagnostic log. `usb` replaces the USB link (a device the tests serve).
  explicit DesktopLink(std::unique_ptr<Link> usb = nullptr);
  ~DesktopLink() override;

  int Kind() const override { return g_nPortKind.load(); }
  std::string Name() const override;
  // Opens the chosen link. Refused, touching nothing, while a job on another thread owns it.
  bool Open() override;
  bool Close() override;
  // The chosen kind's port once that kind was opened; null before.
  CVirtualPort* Port() const override { return g_pActivePort.load(); }
  // The serial rate (one value, whichever link is chosen).
  std::uint32_t Baud() const override { return serialLink_.Baud(); }
  void SetBaud(std::uint32_t baud) override { serialLink_.SetBaud(baud); }

  // The USB IDs, the printer's Bluetooth name and PIN the USB and Bluetooth links are made
  // with, from the configuration; set before either is first used.
  void UseSettings(const LinkSettings& settings);

  // The link choice. Refused like Open() while the link is owned elsewhere; false then.
  bool Select(int kind);
  // The serial device the user chose; empty means none.
  void SetSerialPath(std::string path) { serialLink_.SetPath(std::move(path)); }
  std::string SerialPath() const { return serialLink_.Name(); }

  // Each kind's port once that kind was opened (or, for USB, watched); null before.
  CSerialPort* SerialPort() const { return g_pSerialPort.load(); }
  CUSBPort* UsbPort() const { return g_pUsbPort.load(); }
  CBTHPort* BluetoothPort() const { return g_pBthPort.load(); }
  // The USB port whose device events matter: null unless USB is the chosen link.
  CUSBPort* WatchedUsbPort();

  // The serial device at `path` is going away: its port lets go of it unless a job on another
  // thread owns the link. Chosen, that is the link's own close (the window follows); not
  // chosen, the port closes without a message. Nothing happens when the port is elsewhere.
  void LetGoOfSerialDevice(const std::string& path);

 private:
  // The USB and Bluetooth links are made when first used, as their ports were: making them
  // leaves traces and starts nothing the user did not ask for.
  Link& Usb();
  Link& Bluetooth();
  // The link to a printer the settings name: usb: or bt:.
  std::unique_ptr<Link> Made(int kind);

  std::mutex partsMutex_;
  LinkSettings settings_;
  SerialLink serialLink_;
  std::unique_ptr<Link> usbLink_;
  std::unique_ptr<Link> btLink_;

  std::atomic<CBTHPort*> g_pBthPort{nullptr};
  std::atomic<CUSBPort*> g_pUsbPort{nullptr};
  std::atomic<CSerialPort*> g_pSerialPort{nullptr};
  std::atomic<CVirtualPort*> g_pActivePort{nullptr};
  std::atomic<int> g_nPortKind{PORT_COMM};
};

}  // namespace quillon
