#pragma once
// An in-memory Bluetooth stack: radios, printers with names, PINs and services, and
// connections that are one end of a socketpair, the printer's end left for a test or a
// virtual printer to serve. Like BlueZ, it hands the connection over non-blocking, and it can
// make the printer's answers arrive late, as over a slow radio link.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ports/bluetooth/BluetoothStack.h"

namespace quillon::test {

struct FakeBtDevice {
  RemoteDev dev;
  bool known = true;    // already known to the stack (found without a live search)
  bool inRange = true;  // answers a live search
  bool paired = false;
  std::string pin = "0000";
  std::vector<std::string> services = {kSerialPortServiceClass};
  bool infoAvailable = true;
  bool serviceEnableFails = false;
  int connectError = 0;  // errno value to refuse connections with
};

// Installs itself as the Bluetooth stack while it lives.
class FakeBluetoothStack : public IBluetoothStack {
 public:
  FakeBluetoothStack();
  ~FakeBluetoothStack() override;

  std::vector<std::string> radios = {"hci0"};
  std::vector<FakeBtDevice> devices;
  bool lookupFails = false;
  // How late the printer's answers reach the host, in clock ms (scaled with the clock); 0
  // joins host and printer directly.
  int replyDelayMs = 0;
  // Each radio's mode; a radio not listed is neither discoverable nor pairable.
  std::map<std::string, BtRadioMode> radioModes;

  // The printer's end of the newest connection; -1 before any. Owned by the stack.
  int PrinterFd() const;
  int Connects() const;
  std::vector<int> InquiryMultipliers() const;
  std::vector<std::string> PinsOffered() const;

  std::vector<std::string> FindRadios() override;
  std::optional<std::vector<RemoteDev>> KnownDevices() override;
  std::optional<std::vector<RemoteDev>> InquireDevices(const std::string& radio, const BtSearchFlags& flags,
                                                       int timeoutMultiplier) override;
  bool GetDeviceInfo(const std::string& radio, std::uint64_t address) override;
  BtAuthResult Authenticate(const std::string& radio, std::uint64_t address, const std::string& pin) override;
  BtRadioMode GetRadioMode(const std::string& radio) override;
  void SetRadioMode(const std::string& radio, const BtRadioMode& mode) override;
  BtServiceResult EnableSerialService(std::uint64_t address) override;
  std::optional<std::vector<std::string>> InstalledServices(std::uint64_t address, std::size_t room) override;
  int Connect(std::uint64_t address, const std::string& serviceClass, int* fd) override;

 private:
  FakeBtDevice* Find(std::uint64_t address);

  class LateLink;

  mutable std::mutex mutex_;
  std::vector<int> printerFds_;
  std::vector<std::unique_ptr<LateLink>> lateLinks_;
  std::vector<int> inquiries_;
  std::vector<std::string> pins_;
};

}  // namespace quillon::test
