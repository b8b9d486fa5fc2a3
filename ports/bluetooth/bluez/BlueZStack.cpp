#include "ports/bluetooth/bluez/BlueZStack.h"

#include <unistd.h>

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/Clock.h"
#include "base/LogLine.h"
#include "ports/bluetooth/BtAddress.h"
#include "ports/bluetooth/bluez/BlueZBus.h"
#include "ports/bluetooth/bluez/BlueZObjects.h"

namespace quillon {
namespace {

constexpr int kPairTimeoutMs = 60000;
constexpr int kConnectTimeoutMs = 30000;
constexpr int kDisconnectTimeoutMs = 10000;
// How long closing a link waits for the adapter's links to go before it closes the radio again.
constexpr int kLinksGoneWaitMs = 6000;
constexpr int kInquiryUnitMs = 1280;
// How long a connection waits for another program that holds the serial port service class
// while it connects; each connection holds it only that long.
constexpr int kServiceHeldWaitMs = 15000;
constexpr int kServiceHeldPollMs = 200;

const QString kAgentPath = QStringLiteral("/org/quillon/agent");
const QString kProfilePath = QStringLiteral("/org/quillon/profile");

QString AddressText(std::uint64_t address) { return QString::fromStdString(FormatBtAddress(address)).toUpper(); }

}  // namespace

class BlueZStack::Impl {
 public:
  explicit Impl(const std::string& busAddress) : bus(busAddress) {
    if (!bus.Connected()) {
      AppendLogLine("BlueZ: no D-Bus system bus (" + bus.LastError() + ")");
      return;
    }
    agent = new BlueZAgent();
    bus.Export(kAgentPath, agent);
  }

  // The device object with this address, under the radio when one is named.
  QString DevicePath(std::uint64_t address, const QString& radio = {}) {
    const auto objects = bus.ManagedObjects();
    if (!objects) return {};
    for (const auto& [path, interfaces] : *objects) {
      const auto device = interfaces.find(kBluezDeviceIface);
      if (device == interfaces.end()) continue;
      if (!radio.isEmpty() && device->second.value(QStringLiteral("Adapter")).value<QDBusObjectPath>().path() != radio)
        continue;
      if (device->second.value(QStringLiteral("Address"))
              .toString()
              .compare(AddressText(address), Qt::CaseInsensitive) == 0)
        return path;
    }
    return {};
  }

  // Whether a device of the adapter that no link of ours reached is connected: another
  // program's link. Ours are closed by the time the radio is put back, though their links
  // may linger a while.
  bool HasOthersLinks(const QString& adapter) {
    const auto objects = bus.ManagedObjects();
    if (!objects) return false;
    std::lock_guard<std::mutex> lock(registrations);
    for (const auto& [path, interfaces] : *objects) {
      const auto device = interfaces.find(kBluezDeviceIface);
      if (device != interfaces.end() && !reached.count(path) &&
          device->second.value(QStringLiteral("Adapter")).value<QDBusObjectPath>().path() == adapter &&
          device->second.value(QStringLiteral("Connected")).toBool())
        return true;
    }
    return false;
  }

  std::optional<QVariantMap> DeviceProperties(std::uint64_t address) {
    const QString path = DevicePath(address);
    if (path.isEmpty()) return std::nullopt;
    const auto objects = bus.ManagedObjects();
    if (!objects) return std::nullopt;
    return objects->at(path).at(kBluezDeviceIface);
  }

  // Our agent is registered while pairings of ours are under way, and never as the system's
  // default agent, which would take every other pairing on the machine from the desktop's:
  // BlueZ asks the agent of the connection that called Pair.
  bool AcquireAgent() {
    std::lock_guard<std::mutex> lock(registrations);
    if (agentUsers > 0) return ++agentUsers > 0;
    const QDBusMessage reply =
        bus.Call(kBluezManagerPath, kBluezAgentManagerIface, QStringLiteral("RegisterAgent"),
                 {QVariant::fromValue(QDBusObjectPath(kAgentPath)), QStringLiteral("KeyboardDisplay")});
    if (IsErrorReply(reply) && reply.errorName() != QLatin1String("org.bluez.Error.AlreadyExists")) {
      AppendLogLine("BlueZ: agent not registered (" + reply.errorMessage().toStdString() + ")");
      return false;
    }
    agentUsers = 1;
    return true;
  }

  void ReleaseAgent() {
    std::lock_guard<std::mutex> lock(registrations);
    if (--agentUsers > 0) return;
    bus.Call(kBluezManagerPath, kBluezAgentManagerIface, QStringLiteral("UnregisterAgent"),
             {QVariant::fromValue(QDBusObjectPath(kAgentPath))});
  }

  // BlueZ gives a program one discovery session per adapter (a second StartDiscovery is
  // refused, the first StopDiscovery ends it), so searches on several threads share it.
  bool StartSearch(const QString& adapter) {
    std::lock_guard<std::mutex> lock(registrations);
    if (searches[adapter] > 0) return ++searches[adapter] > 0;
    // Classic devices only: the printers' modules speak SPP over BR/EDR.
    QVariantMap filter;
    filter[QStringLiteral("Transport")] = QStringLiteral("bredr");
    bus.Call(adapter, kBluezAdapterIface, QStringLiteral("SetDiscoveryFilter"), {filter});
    if (IsErrorReply(bus.Call(adapter, kBluezAdapterIface, QStringLiteral("StartDiscovery")))) return false;
    searches[adapter] = 1;
    return true;
  }

  void StopSearch(const QString& adapter) {
    std::lock_guard<std::mutex> lock(registrations);
    if (--searches[adapter] > 0) return;
    bus.Call(adapter, kBluezAdapterIface, QStringLiteral("StopDiscovery"));
  }

  enum class Registration { Held, HeldElsewhere, Refused };

  // The client profile for a service class is registered while connections of ours to it are
  // under way, and only then: BlueZ lets one program at a time register a service class, so
  // holding it for the life of a link would lock every other program out of its own printers.
  Registration AcquireProfile(const QString& uuid, BlueZProfile** profile) {
    std::lock_guard<std::mutex> lock(registrations);
    ProfileEntry& entry = profiles[uuid];
    if (!entry.object) {
      entry.path = kProfilePath + QStringLiteral("/p%1").arg(profiles.size());
      entry.object = new BlueZProfile();
      bus.Export(entry.path, entry.object);
    }
    *profile = entry.object;
    if (entry.users > 0) {
      ++entry.users;
      return Registration::Held;
    }
    QVariantMap options;
    options[QStringLiteral("Role")] = QStringLiteral("client");
    options[QStringLiteral("Name")] = QStringLiteral("Quillon printer link");
    options[QStringLiteral("AutoConnect")] = false;
    const QDBusMessage reply = bus.Call(kBluezManagerPath, kBluezProfileManagerIface, QStringLiteral("RegisterProfile"),
                                        {QVariant::fromValue(QDBusObjectPath(entry.path)), uuid, options});
    if (IsErrorReply(reply)) {
      if (reply.errorName() == QLatin1String("org.bluez.Error.NotPermitted")) return Registration::HeldElsewhere;
      AppendLogLine("BlueZ: serial port service not registered (" + reply.errorMessage().toStdString() + ")");
      return Registration::Refused;
    }
    entry.users = 1;
    return Registration::Held;
  }

  void ReleaseProfile(const QString& uuid) {
    std::lock_guard<std::mutex> lock(registrations);
    ProfileEntry& entry = profiles[uuid];
    if (--entry.users > 0) return;
    bus.Call(kBluezManagerPath, kBluezProfileManagerIface, QStringLiteral("UnregisterProfile"),
             {QVariant::fromValue(QDBusObjectPath(entry.path))});
  }

  // One ConnectProfile: 0 with *fd set, else an error code; refusal is BlueZ's error name.
  int ConnectProfile(const QString& path, const QString& uuid, BlueZProfile& profile, int* fd, QString* refusal) {
    refusal->clear();
    profile.Expect(path);
    // Asynchronous: BlueZ calls our profile back before it answers this call.
    QDBusPendingCall pending =
        bus.CallAsync(path, kBluezDeviceIface, QStringLiteral("ConnectProfile"), {uuid}, kConnectTimeoutMs);
    BlueZBus::WaitUntil([&] { return pending.isFinished(); }, kConnectTimeoutMs + 1000);
    int error = 0;
    if (!pending.isFinished()) {
      error = ETIMEDOUT;
    } else if (pending.isError()) {
      *refusal = pending.error().name();
      AppendLogLine("BlueZ: connection failed (" + pending.error().message().toStdString() + ")");
      error = ECONNREFUSED;
    } else {
      // BlueZ hands the socket over before it answers; a short grace covers a stack that does not.
      BlueZBus::WaitUntil([&] { return profile.HasSocket(path); }, 1000);
    }
    const int received = profile.Take(path);
    if (error != 0 || received < 0) {
      if (received >= 0) ::close(received);
      return error != 0 ? error : ETIMEDOUT;
    }
    *fd = received;
    return 0;
  }

  struct ProfileEntry {
    QString path;
    BlueZProfile* object = nullptr;  // the bus's
    int users = 0;
  };

  BlueZBus bus;
  BlueZAgent* agent = nullptr;  // the bus's
  std::mutex registrations;     // and searches
  int agentUsers = 0;
  std::map<QString, ProfileEntry> profiles;  // by service class
  std::map<QString, int> searches;           // by adapter
  std::set<QString> reached;                 // devices our links connected to
};

BlueZStack::BlueZStack(const std::string& busAddress) : d_(std::make_unique<Impl>(busAddress)) {}

BlueZStack::~BlueZStack() = default;

std::vector<std::string> BlueZStack::FindRadios() {
  std::vector<std::string> radios;
  const auto objects = d_->bus.ManagedObjects();
  if (!objects) return radios;
  for (const auto& [path, interfaces] : *objects)
    if (interfaces.count(kBluezAdapterIface)) radios.push_back(path.toStdString());
  return radios;
}

namespace {

std::vector<RemoteDev> DevicesOf(const BlueZObjects& objects, const QString& radio, const BtSearchFlags* flags) {
  std::vector<RemoteDev> devices;
  for (const auto& [path, interfaces] : objects) {
    const auto found = interfaces.find(kBluezDeviceIface);
    if (found == interfaces.end()) continue;
    const QVariantMap& props = found->second;
    if (!radio.isEmpty() && props.value(QStringLiteral("Adapter")).value<QDBusObjectPath>().path() != radio) continue;
    if (flags) {
      const bool paired = props.value(QStringLiteral("Paired")).toBool();
      const bool remembered = paired || props.value(QStringLiteral("Trusted")).toBool();
      const bool connected = props.value(QStringLiteral("Connected")).toBool();
      if (!((flags->returnAuthenticated && paired) || (flags->returnRemembered && remembered) ||
            (flags->returnConnected && connected) || (flags->returnUnknown && !remembered)))
        continue;
    }
    const auto address = ParseBtAddress(props.value(QStringLiteral("Address")).toString().toStdString());
    if (!address) continue;
    devices.push_back({props.value(QStringLiteral("Name")).toString().toStdString(), *address});
  }
  return devices;
}

}  // namespace

std::optional<std::vector<RemoteDev>> BlueZStack::KnownDevices() {
  const auto objects = d_->bus.ManagedObjects();
  if (!objects) return std::nullopt;
  return DevicesOf(*objects, {}, nullptr);
}

std::optional<std::vector<RemoteDev>> BlueZStack::InquireDevices(const std::string& radio, const BtSearchFlags& flags,
                                                                 int timeoutMultiplier) {
  const QString path = QString::fromStdString(radio);
  if (flags.issueInquiry) {
    if (!d_->StartSearch(path)) return std::nullopt;
    BlueZBus::WaitUntil([] { return false; }, clock::ScaledMs(timeoutMultiplier * kInquiryUnitMs));
    d_->StopSearch(path);
  }
  const auto objects = d_->bus.ManagedObjects();
  if (!objects || !objects->count(path) || !objects->at(path).count(kBluezAdapterIface)) return std::nullopt;
  return DevicesOf(*objects, path, &flags);
}

bool BlueZStack::GetDeviceInfo(const std::string& radio, std::uint64_t address) {
  return !d_->DevicePath(address, QString::fromStdString(radio)).isEmpty();
}

BtAuthResult BlueZStack::Authenticate(const std::string& radio, std::uint64_t address, const std::string& pin) {
  const QString path = d_->DevicePath(address, QString::fromStdString(radio));
  if (path.isEmpty()) return BtAuthResult::Failed;
  const auto props = d_->DeviceProperties(address);
  if (props && props->value(QStringLiteral("Paired")).toBool()) return BtAuthResult::AlreadyPaired;
  if (!d_->AcquireAgent()) return BtAuthResult::Failed;
  d_->agent->Arm(path, pin);
  QDBusPendingCall pending = d_->bus.CallAsync(path, kBluezDeviceIface, QStringLiteral("Pair"), {}, kPairTimeoutMs);
  const bool finished = BlueZBus::WaitUntil([&] { return pending.isFinished(); }, kPairTimeoutMs + 1000);
  d_->agent->Disarm(path);
  if (!finished) d_->bus.Call(path, kBluezDeviceIface, QStringLiteral("CancelPairing"));
  d_->ReleaseAgent();
  if (!finished) return BtAuthResult::Failed;
  if (!pending.isError()) return BtAuthResult::Paired;
  if (pending.error().name() == QLatin1String("org.bluez.Error.AlreadyExists")) return BtAuthResult::AlreadyPaired;
  AppendLogLine("BlueZ: pairing failed (" + pending.error().message().toStdString() + ")");
  return BtAuthResult::Failed;
}

BtRadioMode BlueZStack::GetRadioMode(const std::string& radio) {
  const QString path = QString::fromStdString(radio);
  const auto flag = [&](const QString& name) -> std::optional<bool> {
    const auto value = d_->bus.Property(path, kBluezAdapterIface, name);
    if (!value || value->typeId() != QMetaType::Bool) return std::nullopt;
    return value->toBool();
  };
  return {flag(QStringLiteral("Discoverable")), flag(QStringLiteral("Pairable"))};
}

void BlueZStack::SetRadioMode(const std::string& radio, const BtRadioMode& requested) {
  const QString path = QString::fromStdString(radio);
  BtRadioMode mode = requested;
  // An adapter that stops being discoverable stops being connectable too, and its links go:
  // another program's may still be up.
  if (mode.discoverable == false &&
      !BlueZBus::WaitUntil([&] { return !d_->HasOthersLinks(path); }, clock::ScaledMs(kLinksGoneWaitMs))) {
    AppendLogLine("BlueZ: " + radio + " is left discoverable: other links are up on it");
    mode.discoverable.reset();
  }
  if (mode.discoverable)
    d_->bus.SetProperty(path, kBluezAdapterIface, QStringLiteral("Discoverable"), *mode.discoverable);
  if (mode.pairable) d_->bus.SetProperty(path, kBluezAdapterIface, QStringLiteral("Pairable"), *mode.pairable);
}

// BlueZ has nothing to switch on per device: the client profile is registered for each
// connection (Connect), so here the device only has to be known.
BtServiceResult BlueZStack::EnableSerialService(std::uint64_t address) {
  if (!d_->bus.Connected() || d_->DevicePath(address).isEmpty()) return BtServiceResult::Failed;
  return BtServiceResult::Enabled;
}

std::optional<std::vector<std::string>> BlueZStack::InstalledServices(std::uint64_t address, std::size_t room) {
  const auto props = d_->DeviceProperties(address);
  if (!props) return std::nullopt;
  const QStringList uuids = props->value(QStringLiteral("UUIDs")).toStringList();
  if (static_cast<std::size_t>(uuids.size()) > room) return std::nullopt;
  std::vector<std::string> services;
  for (const QString& uuid : uuids) services.push_back(uuid.toLower().toStdString());
  return services;
}

namespace {

bool Offers(const std::optional<QVariantMap>& device, const QString& uuid) {
  return device && device->value(QStringLiteral("UUIDs")).toStringList().contains(uuid, Qt::CaseInsensitive);
}

}  // namespace

int BlueZStack::Connect(std::uint64_t address, const std::string& serviceClass, int* fd) {
  const QString path = d_->DevicePath(address);
  if (path.isEmpty()) return EHOSTUNREACH;
  const QString uuid = QString::fromStdString(serviceClass);
  BlueZProfile* profile = nullptr;
  // Another program that holds the service class lets go of it once its connection is made.
  Impl::Registration registration;
  QElapsedTimer waited;
  waited.start();
  while ((registration = d_->AcquireProfile(uuid, &profile)) == Impl::Registration::HeldElsewhere &&
         waited.elapsed() < clock::ScaledMs(kServiceHeldWaitMs))
    std::this_thread::sleep_for(std::chrono::milliseconds(clock::ScaledMs(kServiceHeldPollMs)));
  if (registration == Impl::Registration::HeldElsewhere) {
    AppendLogLine("BlueZ: another program on this computer holds the serial port service (" + serviceClass +
                  "); it is free again once that program has connected or ended");
    return EBUSY;
  }
  if (registration == Impl::Registration::Refused) return EPROTONOSUPPORT;
  QString refusal;
  int error = d_->ConnectProfile(path, uuid, *profile, fd, &refusal);
  // A service discovery cut short (the one after a pairing, while other printers pair and
  // connect) leaves the device without services, and BlueZ then answers "profile unavailable"
  // for as long as the link stays up. A new link discovers them again.
  if (refusal == QLatin1String("org.bluez.Error.NotAvailable") && !Offers(d_->DeviceProperties(address), uuid)) {
    AppendLogLine("BlueZ: " + FormatBtAddress(address) + " lists no serial port service yet; discovering again");
    d_->bus.Call(path, kBluezDeviceIface, QStringLiteral("Disconnect"), {}, kDisconnectTimeoutMs);
    error = d_->ConnectProfile(path, uuid, *profile, fd, &refusal);
  }
  // The connection lives on in the socket once BlueZ has let go of the profile.
  d_->ReleaseProfile(uuid);
  if (error == 0) {
    std::lock_guard<std::mutex> lock(d_->registrations);
    d_->reached.insert(path);
  }
  return error;
}

}  // namespace quillon
