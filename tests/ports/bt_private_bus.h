#pragma once
// A private D-Bus bus with the printer-aware BlueZ mock on it, for the BlueZ backend's tests.
#include <sys/types.h>

#include <QDBusConnection>
#include <string>
#include <vector>

namespace quillon::test {

class PrivateBlueZ {
 public:
  static bool DaemonInstalled();

  // Starts the bus and the mock; pairing succeeds only with this PIN, and the printer's
  // answers reach the host replyDelayMs (real time) after the printer sent them.
  explicit PrivateBlueZ(const std::string& pin, int replyDelayMs = 0);
  ~PrivateBlueZ();
  PrivateBlueZ(const PrivateBlueZ&) = delete;
  PrivateBlueZ& operator=(const PrivateBlueZ&) = delete;

  bool Ready() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  const std::string& Address() const { return address_; }

  // The mock's own controls; each returns what the mock answered (object paths).
  std::string AddAdapter(const std::string& name);
  std::string AddDevice(const std::string& adapter, const std::string& address, const std::string& name);
  // A device in range that a search on the adapter finds foundAfterMs after it starts, as an
  // object without a name; its name is learnt nameAfterMs later. Its object path, to be.
  std::string InRange(const std::string& adapter, const std::string& address, const std::string& name,
                      unsigned foundAfterMs, unsigned nameAfterMs);
  void PairDevice(const std::string& adapter, const std::string& address);
  // The device's service discovery was cut short while its link stays up.
  void FailServiceDiscovery(const std::string& devicePath);
  // The printer's end of the device's newest connection (the caller owns it), or -1.
  int PrinterSocket(const std::string& devicePath);
  int PinRequests();
  // The printer at the address pairs with this PIN only, whatever the bus was started with.
  void SetPin(const std::string& address, const std::string& pin);
  // "ADDRESS PIN" for each PIN a pairing agent answered, in order.
  std::vector<std::string> PinsGiven();

  bool AdapterProperty(const std::string& adapter, const char* name);
  void SetAdapterProperty(const std::string& adapter, const char* name, bool value);
  // Registers an agent from the test's own connection and makes it the default one, as the
  // desktop's Bluetooth settings do. No object answers at that path.
  bool RegisterDefaultAgent(const std::string& path);
  std::string DefaultAgent();
  std::vector<std::string> Agents();
  // Registers a client profile for the serial port service from the test's own connection, as
  // another program would; no object answers at that path. Whether BlueZ took it.
  bool HoldSerialPortService(const std::string& path);
  bool ReleaseSerialPortService(const std::string& path);
  // "<service class> <object path>" for each registered profile, and how often one was.
  std::vector<std::string> Profiles();
  int ProfileRegistrations();
  // Each later pairing first asks the pairing's agent every request about this other device.
  void AskAboutStranger(const std::string& devicePath);
  std::vector<std::string> StrangerAnswers();

 private:
  QDBusMessage Control(const QString& method, const QVariantList& args);
  QDBusMessage Call(const QString& path, const QString& iface, const QString& method, const QVariantList& args);

  pid_t daemon_ = -1;
  pid_t mock_ = -1;
  std::string address_;
  std::string why_;
  std::string mockLog_;
  QString connectionName_;
};

// Why Qt DBus cannot be tested in this build, or null: Qt DBus and libdbus are not built with
// the thread sanitizer, so their own locking, invisible to it, reads as races.
const char* QtDBusUntestable();
// Why the tests on a private bus cannot run here (the above, or no dbus-daemon), or null.
const char* DBusTestsUnsupported();

// The Qt application object the BlueZ backend needs, made once for the test program.
void EnsureQtApplication();

}  // namespace quillon::test
