#pragma once
// The Bluetooth stack over BlueZ's D-Bus API: adapters and devices from its object manager,
// pairing through an agent of ours that answers with the configured PIN, and the serial
// link through a client profile, for which BlueZ hands over the connected RFCOMM socket.
//
// BlueZ calls our agent and profile objects back while pairing and connecting, and waits for
// the answer before it answers us. Those objects live on a thread of the stack's own with its
// own event loop, so the calls are answered whichever thread opens the link and whatever the
// program's main thread is busy with (a CLI waiting for a download job, say). A
// QCoreApplication must exist.
//
// The agent is registered only for the pairings we start, and never as the system's default
// agent: BlueZ asks the agent of the connection that called Pair, so the desktop's own agent
// keeps answering every other pairing.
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
  void SetRadioMode(const std::string& radio, const BtRadioMode& mode) override;
  BtServiceResult EnableSerialService(std::uint64_t address) override;
  std::optional<std::vector<std::string>> InstalledServices(std::uint64_t address, std::size_t room) override;
  int Connect(std::uint64_t address, const std::string& serviceClass, int* fd) override;

 private:
  class Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace quillon
