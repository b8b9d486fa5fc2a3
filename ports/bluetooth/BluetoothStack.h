#pragma once
// The Bluetooth operations the SPP link needs, so it can run over BlueZ or over an
// in-memory stack in tests. Radios are named by an opaque id.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/RemoteDev.h"
#include "ports/bluetooth/BtSocket.h"

namespace quillon {

// The serial port service class, in the lowercase text form BlueZ uses.
inline constexpr const char* kSerialPortServiceClass = "00001101-0000-1000-8000-00805f9b34fb";

// Which devices a live search returns.
struct BtSearchFlags {
  bool returnAuthenticated = true;
  bool returnRemembered = true;
  bool returnUnknown = true;
  bool returnConnected = true;
  bool issueInquiry = true;
};

// Whether a radio can be found by other devices and accepts pairing. A field left empty was
// not readable (when read) or is to be left as it is (when set).
struct BtRadioMode {
  std::optional<bool> discoverable;
  std::optional<bool> pairable;
  bool operator==(const BtRadioMode&) const = default;
};

enum class BtAuthResult { Paired, AlreadyPaired, Failed };
enum class BtServiceResult { Enabled, AlreadyEnabled, Failed };

class IBluetoothStack {
 public:
  virtual ~IBluetoothStack() = default;
  virtual std::vector<std::string> FindRadios() = 0;
  // Every device the stack already knows, with its name ("" when it has none); nothing when
  // the lookup could not start.
  virtual std::optional<std::vector<RemoteDev>> KnownDevices() = 0;
  // Searches for timeoutMultiplier x 1.28 s, then lists the radio's devices as the flags say.
  virtual std::optional<std::vector<RemoteDev>> InquireDevices(const std::string& radio, const BtSearchFlags& flags,
                                                               int timeoutMultiplier) = 0;
  // Whether the radio has information on the device.
  virtual bool GetDeviceInfo(const std::string& radio, std::uint64_t address) = 0;
  // Pairs, answering any PIN request with pin.
  virtual BtAuthResult Authenticate(const std::string& radio, std::uint64_t address, const std::string& pin) = 0;
  virtual BtRadioMode GetRadioMode(const std::string& radio) = 0;
  // Sets the fields that are present; failures do not matter.
  virtual void SetRadioMode(const std::string& radio, const BtRadioMode& mode) = 0;
  virtual BtServiceResult EnableSerialService(std::uint64_t address) = 0;
  // The device's service classes; nothing when they cannot be read or more than room exist.
  virtual std::optional<std::vector<std::string>> InstalledServices(std::uint64_t address, std::size_t room) = 0;
  // Connects a stream to the service; 0 with *socket set (the caller owns it), else the
  // system's error code.
  virtual int Connect(std::uint64_t address, const std::string& serviceClass, BtSocket* socket) = 0;
};

// The stack in use: the system's unless a test installed another. On Linux the system's is
// BlueZ, loaded from its own module on first use so that programs start without Qt; when it
// cannot be loaded, a stack that finds no radio stands in and BluetoothStackLoadError says why.
IBluetoothStack& BluetoothStack();
// Installs a stack (null restores the system's). The caller keeps ownership.
void SetBluetoothStack(IBluetoothStack* stack);
// Why the system's stack could not be loaded; empty when it was, or was not needed yet.
std::string BluetoothStackLoadError();

// The BlueZ module's entry points. The version changes with IBluetoothStack, so that a module
// from another build is refused rather than called through the wrong table.
inline constexpr int kBluetoothStackVersion = 1;
inline constexpr const char* kBluetoothModuleVersionSymbol = "quillon_bluetooth_stack_version";
inline constexpr const char* kBluetoothModuleStackSymbol = "quillon_bluetooth_stack";

}  // namespace quillon
