#pragma once
// Bluetooth SPP link: finds the printer's module by name, lets the user choose among
// several, pairs with the printer's PIN and reads and writes a connected RFCOMM stream.
#include <atomic>
#include <mutex>
#include <string>

#include "ports/PortContext.h"
#include "ports/VirtualPort.h"
#include "ports/bluetooth/BlueTooth.h"
#include "ports/bluetooth/BtSocket.h"

namespace quillon {

class CBTHPort : public CVirtualPort, public PortContext {
 public:
  static constexpr int kSocketTimeoutMs = 5000;
  static constexpr int kRefreshInquiryMultiplier = 30;  // 30 x 1.28 s

  CBTHPort() = default;
  ~CBTHPort() override;
  CBTHPort(const CBTHPort&) = delete;
  CBTHPort& operator=(const CBTHPort&) = delete;

  using CVirtualPort::Open;
  using CVirtualPort::Read;
  using CVirtualPort::Write;

  // Every argument is ignored: chooses a printer if none is chosen, pairs and connects.
  void Open(const std::string& port, std::uint32_t baud, Parity parity, std::uint8_t dataBits, StopBits stopBits,
            FlowControl flow, bool overlapped) override;
  bool IsOpen() const override { return openFlag_.load() == 1; }
  // One receive of at most size bytes: -1 when not connected or no buffer, 0 for size 0 or
  // on failure (a lost link is closed).
  int Read(void* buffer, int size, int delayMs) override;
  // One send: -1 when not connected or no data, 0 for length 0 or on failure.
  int Write(const void* data, int length) override;
  // Drops the connection and the choice of printer, and tells the main window.
  void Close() override;

  // Run once after creation: radios, the printers already known, a choice. 1 when chosen.
  int DiscoverAndSelect();
  // A live search and a choice; the number of printers found when one was chosen, else 0.
  int RefreshDevices();
  // 0 once a stream to the printer is held, else an error code.
  int ConnectSocket(std::uint64_t address, const std::string& serviceClass);
  static void ShowWaitCursor(bool on);

  const CBlueTooth& Discovery() const { return discovery_; }
  // Reach the printer at this address rather than by its name.
  void SetWantedAddress(std::uint64_t address) { discovery_.SetWantedAddress(address); }
  // The name the printer announces, and the PIN it is paired with. Set before the first use.
  void SetPrinterName(std::string name) { discovery_.SetPrinterName(std::move(name)); }
  void SetPairPin(std::string pin) { pairPin_ = std::move(pin); }
  int SelectedDevice() const { return selectedDev_; }

 private:
  int DiscoverWith(bool liveSearch);
  // Chooses among the devices found: 0 for one, the user's pick for several; -1 when cancelled.
  int ChooseDevice() const;
  void Fail(const char* message);
  // Takes a lease on the radio (RadioLeases), the first time, then makes it discoverable and pairable.
  void AllowIncoming(IBluetoothStack& stack);
  // Puts back what AllowIncoming changed: the link no longer needs the radio open to others.
  void RestoreRadio();

  CBlueTooth discovery_;
  std::string hRadio;
  std::mutex socketMutex_;
  BtSocket socket_ = kNoBtSocket;
  std::string serviceClass_;
  std::atomic<int> openFlag_{0};
  int selectedDev_ = -1;
  std::string pairPin_ = kDefaultPairPin;
  std::mutex radioMutex_;
  std::string changedRadio_;  // the radio this link holds a lease on (RadioLeases); empty when none
};

}  // namespace quillon
