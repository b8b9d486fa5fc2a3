#pragma once
// The Bluetooth stack over BlueZ's D-Bus API: adapters and devices from its object manager,
// pairing through an agent of ours that answers with the configured PIN, and the serial
// link through a client profile, for which BlueZ hands over the connected RFCOMM socket.
//
// BlueZ calls our agent and profile objects back while pairing and connecting. Those calls
// are delivered through the Qt event loop of the thread that made the stack, so a
// QCoreApplication must exist; the stack runs that loop itself while it waits, so callers
// need no loop of their own.
#include <memory>
#include <string>

#include "ports/BluetoothStack.h"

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
  void EnableIncoming(const std::string& radio) override;
  BtServiceResult EnableSerialService(std::uint64_t address) override;
  std::optional<std::vector<std::string>> InstalledServices(std::uint64_t address, std::size_t room) override;
  int Connect(std::uint64_t address, const std::string& serviceClass, int* fd) override;

 private:
  class Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace quillon
