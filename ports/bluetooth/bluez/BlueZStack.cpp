#include "ports/bluetooth/bluez/BlueZStack.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "base/Clock.h"
#include "base/LogLine.h"
#include "ports/bluetooth/BtAddress.h"
#include "ports/bluetooth/bluez/BlueZObjects.h"

namespace quillon {
namespace {

// Guards against a service that never answers; not a protocol wait, so not scaled.
constexpr int kCallTimeoutMs = 3000;
constexpr int kPairTimeoutMs = 60000;
constexpr int kConnectTimeoutMs = 30000;
constexpr int kInquiryUnitMs = 1280;

const QString kBluez = QStringLiteral("org.bluez");
const QString kAdapterIface = QStringLiteral("org.bluez.Adapter1");
const QString kDeviceIface = QStringLiteral("org.bluez.Device1");
const QString kPropsIface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAgentManagerIface = QStringLiteral("org.bluez.AgentManager1");
const QString kAgentPath = QStringLiteral("/org/quillon/agent");
const QString kProfilePath = QStringLiteral("/org/quillon/profile");

using Interfaces = std::map<QString, QVariantMap>;
using Objects = std::map<QString, Interfaces>;  // by object path, so radios come in order

std::atomic<int> g_connectionCount{0};

QString AddressText(std::uint64_t address) { return QString::fromStdString(FormatBtAddress(address)).toUpper(); }

bool IsError(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

}  // namespace

class BlueZStack::Impl {
 public:
  explicit Impl(const std::string& busAddress)
      : name_(QStringLiteral("quillon-bluez-%1").arg(++g_connectionCount)),
        bus_(busAddress.empty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name_)
                                : QDBusConnection::connectToBus(QString::fromStdString(busAddress), name_)) {
    if (!bus_.isConnected()) {
      AppendLogLine("BlueZ: no D-Bus system bus (" + bus_.lastError().message().toStdString() + ")");
      return;
    }
    callbacks_.setObjectName(QStringLiteral("quillon-bluez-callbacks"));
    callbacks_.start();
    agent_ = Adopt(new BlueZAgent());
    bus_.registerVirtualObject(kAgentPath, agent_, QDBusConnection::SingleNode);
  }

  ~Impl() {
    for (const auto& [uuid, entry] : profiles_)
      Call(QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.ProfileManager1"),
           QStringLiteral("UnregisterProfile"), {QVariant::fromValue(QDBusObjectPath(entry.path))});
    if (bus_.isConnected()) {
      bus_.unregisterObject(kAgentPath);
      for (const auto& [uuid, entry] : profiles_) bus_.unregisterObject(entry.path);
    }
    QDBusConnection::disconnectFromBus(name_);
    callbacks_.quit();
    callbacks_.wait();
    delete agent_;
    for (auto& [uuid, entry] : profiles_) delete entry.object;
  }

  // Hands an exported object to the callback thread, where Qt DBus delivers its calls.
  template <typename T>
  T* Adopt(T* object) {
    object->moveToThread(&callbacks_);
    return object;
  }

  bool Connected() const { return bus_.isConnected(); }

  QDBusMessage Call(const QString& path, const QString& iface, const QString& method, const QVariantList& args = {},
                    int timeoutMs = kCallTimeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(kBluez, path, iface, method);
    call.setArguments(args);
    return bus_.call(call, QDBus::Block, timeoutMs);
  }

  QDBusPendingCall CallAsync(const QString& path, const QString& iface, const QString& method, const QVariantList& args,
                             int timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(kBluez, path, iface, method);
    call.setArguments(args);
    return bus_.asyncCall(call, timeoutMs);
  }

  std::optional<Objects> ManagedObjects() {
    if (!Connected()) return std::nullopt;
    const QDBusMessage reply = Call(QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                    QStringLiteral("GetManagedObjects"));
    if (IsError(reply) || reply.arguments().isEmpty()) return std::nullopt;
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    Objects objects;
    arg.beginMap();
    while (!arg.atEnd()) {
      QDBusObjectPath path;
      Interfaces interfaces;
      arg.beginMapEntry();
      arg >> path;
      arg.beginMap();
      while (!arg.atEnd()) {
        QString name;
        QVariantMap props;
        arg.beginMapEntry();
        arg >> name >> props;
        arg.endMapEntry();
        interfaces[name] = props;
      }
      arg.endMap();
      arg.endMapEntry();
      objects[path.path()] = std::move(interfaces);
    }
    arg.endMap();
    return objects;
  }

  // The device object with this address, under the radio when one is named.
  QString DevicePath(std::uint64_t address, const QString& radio = {}) {
    const auto objects = ManagedObjects();
    if (!objects) return {};
    for (const auto& [path, interfaces] : *objects) {
      const auto device = interfaces.find(kDeviceIface);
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

  std::optional<QVariantMap> DeviceProperties(std::uint64_t address) {
    const QString path = DevicePath(address);
    if (path.isEmpty()) return std::nullopt;
    const auto objects = ManagedObjects();
    if (!objects) return std::nullopt;
    return objects->at(path).at(kDeviceIface);
  }

  // Waits until done() holds or timeoutMs pass. BlueZ's calls to our objects need nothing
  // from the waiting thread; on the application's main thread its event loop runs meanwhile
  // (user input aside) only so that a window stays painted during a long pairing or search.
  bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    const QCoreApplication* app = QCoreApplication::instance();
    const bool pump = app && QThread::currentThread() == app->thread();
    while (!done()) {
      if (elapsed.elapsed() >= timeoutMs) return false;
      if (pump) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return true;
  }

  // Our agent answers only the pairings this connection starts: it is never made the
  // default agent, which would take every other pairing on the machine from the desktop's.
  bool RegisterAgent() {
    const QDBusMessage reply =
        Call(QStringLiteral("/org/bluez"), kAgentManagerIface, QStringLiteral("RegisterAgent"),
             {QVariant::fromValue(QDBusObjectPath(kAgentPath)), QStringLiteral("KeyboardDisplay")});
    if (IsError(reply) && reply.errorName() != QLatin1String("org.bluez.Error.AlreadyExists")) {
      AppendLogLine("BlueZ: agent not registered (" + reply.errorMessage().toStdString() + ")");
      return false;
    }
    return true;
  }

  void UnregisterAgent() {
    Call(QStringLiteral("/org/bluez"), kAgentManagerIface, QStringLiteral("UnregisterAgent"),
         {QVariant::fromValue(QDBusObjectPath(kAgentPath))});
  }

  std::optional<bool> BoolProperty(const QString& path, const QString& iface, const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall(kBluez, path, kPropsIface, QStringLiteral("Get"));
    call.setArguments({iface, name});
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (IsError(reply) || reply.arguments().isEmpty()) return std::nullopt;
    const QVariant value = reply.arguments().at(0).value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
  }

  void SetBoolProperty(const QString& path, const QString& iface, const QString& name, bool value) {
    QDBusMessage call = QDBusMessage::createMethodCall(kBluez, path, kPropsIface, QStringLiteral("Set"));
    call.setArguments({iface, name, QVariant::fromValue(QDBusVariant(value))});
    bus_.call(call, QDBus::Block, kCallTimeoutMs);
  }

  struct ProfileEntry {
    QString path;
    BlueZProfile* object = nullptr;
  };

  // Registers a client profile for the service class once; nothing when BlueZ refuses it.
  BlueZProfile* EnsureProfile(const QString& uuid, bool* alreadyThere = nullptr) {
    std::lock_guard<std::mutex> lock(profilesMutex_);
    if (alreadyThere) *alreadyThere = false;
    const auto found = profiles_.find(uuid);
    if (found != profiles_.end()) {
      if (alreadyThere) *alreadyThere = true;
      return found->second.object;
    }
    if (!Connected()) return nullptr;
    ProfileEntry entry{kProfilePath + QStringLiteral("/p%1").arg(profiles_.size()), Adopt(new BlueZProfile())};
    bus_.registerVirtualObject(entry.path, entry.object, QDBusConnection::SingleNode);
    QVariantMap options;
    options[QStringLiteral("Role")] = QStringLiteral("client");
    options[QStringLiteral("Name")] = QStringLiteral("Quillon printer link");
    options[QStringLiteral("AutoConnect")] = false;
    const QDBusMessage reply =
        Call(QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.ProfileManager1"),
             QStringLiteral("RegisterProfile"), {QVariant::fromValue(QDBusObjectPath(entry.path)), uuid, options});
    if (IsError(reply) && reply.errorName() != QLatin1String("org.bluez.Error.AlreadyExists")) {
      bus_.unregisterObject(entry.path);
      delete entry.object;
      return nullptr;
    }
    profiles_[uuid] = entry;
    return entry.object;
  }

  QString name_;
  QDBusConnection bus_;
  // The agent and a profile answer for one device at a time, so pairings go one at a time,
  // and so do connections: links opened at once on several threads, as a provisioning run
  // opens them, would otherwise answer each other's device.
  std::mutex pairing_;
  std::mutex connecting_;
  std::mutex profilesMutex_;
  QThread callbacks_;
  BlueZAgent* agent_ = nullptr;
  std::map<QString, ProfileEntry> profiles_;
};

BlueZStack::BlueZStack(const std::string& busAddress) : d_(std::make_unique<Impl>(busAddress)) {}

BlueZStack::~BlueZStack() = default;

std::vector<std::string> BlueZStack::FindRadios() {
  std::vector<std::string> radios;
  const auto objects = d_->ManagedObjects();
  if (!objects) return radios;
  for (const auto& [path, interfaces] : *objects)
    if (interfaces.count(kAdapterIface)) radios.push_back(path.toStdString());
  return radios;
}

namespace {

std::vector<RemoteDev> DevicesOf(const Objects& objects, const QString& radio, const BtSearchFlags* flags) {
  std::vector<RemoteDev> devices;
  for (const auto& [path, interfaces] : objects) {
    const auto found = interfaces.find(kDeviceIface);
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
  const auto objects = d_->ManagedObjects();
  if (!objects) return std::nullopt;
  return DevicesOf(*objects, {}, nullptr);
}

std::optional<std::vector<RemoteDev>> BlueZStack::InquireDevices(const std::string& radio, const BtSearchFlags& flags,
                                                                 int timeoutMultiplier) {
  const QString path = QString::fromStdString(radio);
  if (flags.issueInquiry) {
    // Classic devices only: the printers' modules speak SPP over BR/EDR.
    QVariantMap filter;
    filter[QStringLiteral("Transport")] = QStringLiteral("bredr");
    d_->Call(path, kAdapterIface, QStringLiteral("SetDiscoveryFilter"), {filter});
    if (IsError(d_->Call(path, kAdapterIface, QStringLiteral("StartDiscovery")))) return std::nullopt;
    d_->WaitUntil([] { return false; }, clock::ScaledMs(timeoutMultiplier * kInquiryUnitMs));
    d_->Call(path, kAdapterIface, QStringLiteral("StopDiscovery"));
  }
  const auto objects = d_->ManagedObjects();
  if (!objects || !objects->count(path) || !objects->at(path).count(kAdapterIface)) return std::nullopt;
  return DevicesOf(*objects, path, &flags);
}

bool BlueZStack::GetDeviceInfo(const std::string& radio, std::uint64_t address) {
  return !d_->DevicePath(address, QString::fromStdString(radio)).isEmpty();
}

BtAuthResult BlueZStack::Authenticate(const std::string& radio, std::uint64_t address, const std::string& pin) {
  const QString path = d_->DevicePath(address, QString::fromStdString(radio));
  if (path.isEmpty()) return BtAuthResult::Failed;
  // A printer paired already (every later step of a run) does not wait for another's pairing.
  const auto props = d_->DeviceProperties(address);
  if (props && props->value(QStringLiteral("Paired")).toBool()) return BtAuthResult::AlreadyPaired;
  std::lock_guard<std::mutex> lock(d_->pairing_);
  if (!d_->RegisterAgent()) return BtAuthResult::Failed;
  d_->agent_->Arm(path, pin);
  QDBusPendingCall pending = d_->CallAsync(path, kDeviceIface, QStringLiteral("Pair"), {}, kPairTimeoutMs);
  const bool finished = d_->WaitUntil([&] { return pending.isFinished(); }, kPairTimeoutMs + 1000);
  d_->agent_->Disarm();
  if (!finished) d_->Call(path, kDeviceIface, QStringLiteral("CancelPairing"));
  d_->UnregisterAgent();
  if (!finished) return BtAuthResult::Failed;
  if (!pending.isError()) return BtAuthResult::Paired;
  if (pending.error().name() == QLatin1String("org.bluez.Error.AlreadyExists")) return BtAuthResult::AlreadyPaired;
  AppendLogLine("BlueZ: pairing failed (" + pending.error().message().toStdString() + ")");
  return BtAuthResult::Failed;
}

BtRadioMode BlueZStack::GetRadioMode(const std::string& radio) {
  const QString path = QString::fromStdString(radio);
  return {d_->BoolProperty(path, kAdapterIface, QStringLiteral("Discoverable")),
          d_->BoolProperty(path, kAdapterIface, QStringLiteral("Pairable"))};
}

void BlueZStack::SetRadioMode(const std::string& radio, const BtRadioMode& mode) {
  const QString path = QString::fromStdString(radio);
  if (mode.discoverable) d_->SetBoolProperty(path, kAdapterIface, QStringLiteral("Discoverable"), *mode.discoverable);
  if (mode.pairable) d_->SetBoolProperty(path, kAdapterIface, QStringLiteral("Pairable"), *mode.pairable);
}

BtServiceResult BlueZStack::EnableSerialService(std::uint64_t address) {
  if (d_->DevicePath(address).isEmpty()) return BtServiceResult::Failed;
  bool alreadyThere = false;
  if (!d_->EnsureProfile(QString::fromLatin1(kSerialPortServiceClass), &alreadyThere)) return BtServiceResult::Failed;
  return alreadyThere ? BtServiceResult::AlreadyEnabled : BtServiceResult::Enabled;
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

int BlueZStack::Connect(std::uint64_t address, const std::string& serviceClass, int* fd) {
  const QString path = d_->DevicePath(address);
  if (path.isEmpty()) return EHOSTUNREACH;
  const QString uuid = QString::fromStdString(serviceClass);
  BlueZProfile* profile = d_->EnsureProfile(uuid);
  if (!profile) return EPROTONOSUPPORT;
  std::lock_guard<std::mutex> lock(d_->connecting_);
  profile->Expect(path);
  // Asynchronous: BlueZ calls our profile back before it answers this call.
  QDBusPendingCall pending =
      d_->CallAsync(path, kDeviceIface, QStringLiteral("ConnectProfile"), {uuid}, kConnectTimeoutMs);
  d_->WaitUntil([&] { return pending.isFinished(); }, kConnectTimeoutMs + 1000);
  if (!pending.isFinished()) {
    profile->Expect({});
    return ETIMEDOUT;
  }
  if (pending.isError()) {
    AppendLogLine("BlueZ: connection failed (" + pending.error().message().toStdString() + ")");
    profile->Expect({});
    return ECONNREFUSED;
  }
  // BlueZ hands the socket over before it answers; a short grace covers a stack that does not.
  d_->WaitUntil([&] { return profile->HasFd(); }, 1000);
  const int received = profile->TakeFd();
  if (received < 0) return ETIMEDOUT;
  *fd = received;
  return 0;
}

}  // namespace quillon
