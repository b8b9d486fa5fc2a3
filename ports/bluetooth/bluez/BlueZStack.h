#pragma once
// The Bluetooth stack over BlueZ's D-Bus API: adapters and devices from its object manager,
// pairing through an agent of ours that answers with the configured PIN, and the serial
// link through a client profile, for which BlueZ hands over the connected RFCOMM socket.
//
// Links may be opened at once on several threads (a provisioning run) and in several
// programs: each pairing and connection is answered for its own device, the agent is
// registered only while pairings of ours are under way, and the profile only while
// connections of ours are, since BlueZ lets one program at a time hold a service class.
// A QCoreApplication must exist.
#include <memory>
#include <string>

#include "ports/bluetooth/BluetoothStack.h"

namespace quillon {

class BlueZStack : public IBluetoothStack {
 public:
  // The bus at busAddress (tests), or the system bus when it is empty.
  explicit BlueZStack(const std::string& busAddress = {});
  ~BlueZStack() override;
  BlueZStack(const BlueZStack&) = delete;
  BlueZStack& operator=(const BlueZStack&) = delete;

  std::vector<std::string> FindRadios() override;
  std::optional<std::vector<RemoteDev>> KnownDevices() override;
  std::optional<std::vector<RemoteDev>> InquireDevices(const std::string& radio, const BtSearchFlags& flags,
                                                       int timeoutMultiplier) override;
  bool GetDeviceInfo(const std::string& radio, std::uint64_t address) override;
  BtAuthResult Authenticate(const std::string& radio, std::uint64_t address, const std::string& pin) override;
  BtRadioMode GetRadioMode(const std::string& radio) override;
  void SetRadioMode(const std::string& radio, const BtRadioMode& requested) override;
  BtServiceResult EnableSerialService(std::uint64_t address) override;
  std::optional<std::vector<std::string>> InstalledServices(std::uint64_t address, std::size_t room) override;
  int Connect(std::uint64_t address, const std::string& serviceClass, int* fd) override;

 private:
  class Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace quillon
