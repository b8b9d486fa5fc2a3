#pragma once
// The Bluetooth stack on Windows: radios and devices through the Bluetooth API, the devices
// the system remembers through a Winsock lookup in the Bluetooth name space, pairing with
// the configured PIN answered from an authentication callback, and RFCOMM sockets.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ports/bluetooth/BluetoothStack.h"
#include "ports/bluetooth/BtSocket.h"

namespace quillon {

class WinBluetoothStack : public IBluetoothStack {
 public:
  WinBluetoothStack();
  ~WinBluetoothStack() override;
  WinBluetoothStack(const WinBluetoothStack&) = delete;
  WinBluetoothStack& operator=(const WinBluetoothStack&) = delete;

  // Radios are named by their address.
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
  int Connect(std::uint64_t address, const std::string& serviceClass, BtSocket* socket) override;

 private:
  void* Radio(const std::string& name) const;  // the HANDLE, or null when unknown
  void* FirstRadio() const;
  void CloseRadios();

  mutable std::mutex mutex_;
  std::map<std::string, void*> radios_;
  std::string firstRadio_;
  bool winsock_ = false;
};

}  // namespace quillon
