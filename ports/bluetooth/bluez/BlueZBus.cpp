/*
 * Talks to BlueZ over one private, named bus connection and serves the exported objects on a
 * thread of its own. Property, SetProperty and ManagedObjects go through Call, which blocks the
 * calling thread; CallAsync returns at once and leaves the waiting to WaitUntil. Failures and
 * timeouts come back as error replies, which the helpers turn into nullopt or false.
 */
#include "ports/bluetooth/bluez/BlueZBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

namespace quillon {
namespace {

// Numbers the connections from 1, since Qt keeps them by name: two buses under one name would
// share a connection, and the end of one would cut off the other.
std::atomic<int> g_connectionCount{0};

const QString kPropertiesIface = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

BlueZBus::BlueZBus(const std::string& busAddress)
    : name_(QStringLiteral("quillon-bluez-%1").arg(++g_connectionCount)),
      bus_(busAddress.empty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name_)
                              : QDBusConnection::connectToBus(QString::fromStdString(busAddress), name_)) {
  callbacks_.setObjectName(QStringLiteral("quillon-bluez-callbacks"));
  if (bus_.isConnected()) callbacks_.start();
}

BlueZBus::~BlueZBus() {
  // The order matters: no new calls are let in, then the thread ends, and only then are the
  // objects deleted. Without a bus the thread never started, and quit and wait return at once.
  if (bus_.isConnected())
    for (const auto& [path, object] : exported_) bus_.unregisterObject(path);
  QDBusConnection::disconnectFromBus(name_);
  callbacks_.quit();
  callbacks_.wait();
  exported_.clear();
}

QDBusMessage BlueZBus::Call(const QString& path, const QString& iface, const QString& method, const QVariantList& args,
                            int timeoutMs) {
  QDBusMessage call = QDBusMessage::createMethodCall(kBluezService, path, iface, method);
  call.setArguments(args);
  return bus_.call(call, QDBus::Block, timeoutMs);
}

QDBusPendingCall BlueZBus::CallAsync(const QString& path, const QString& iface, const QString& method,
                                     const QVariantList& args, int timeoutMs) {
  QDBusMessage call = QDBusMessage::createMethodCall(kBluezService, path, iface, method);
  call.setArguments(args);
  return bus_.asyncCall(call, timeoutMs);
}

std::optional<QVariant> BlueZBus::Property(const QString& path, const QString& iface, const QString& name) {
  const QDBusMessage reply = Call(path, kPropertiesIface, QStringLiteral("Get"), {iface, name});
  if (IsErrorReply(reply) || reply.arguments().isEmpty()) return std::nullopt;
  return reply.arguments().at(0).value<QDBusVariant>().variant();
}

bool BlueZBus::SetProperty(const QString& path, const QString& iface, const QString& name, const QVariant& value) {
  // Set takes a D-Bus variant, so the value is wrapped in QDBusVariant; a bare bool would go out
  // with the wrong signature.
  return !IsErrorReply(
      Call(path, kPropertiesIface, QStringLiteral("Set"), {iface, name, QVariant::fromValue(QDBusVariant(value))}));
}

std::optional<BlueZObjects> BlueZBus::ManagedObjects() {
  if (!Connected()) return std::nullopt;
  const QDBusMessage reply = Call(QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                  QStringLiteral("GetManagedObjects"));
  if (IsErrorReply(reply) || reply.arguments().isEmpty()) return std::nullopt;
  // The reply nests three maps: object path, interface name, property name. It is read by hand in
  // wire order, and each begin needs its matching end, because atEnd speaks of the innermost open
  // map.
  const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
  BlueZObjects objects;
  arg.beginMap();
  while (!arg.atEnd()) {
    QDBusObjectPath path;
    BlueZInterfaces interfaces;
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

bool BlueZBus::Export(const QString& path, QDBusVirtualObject* object) {
  // Ownership passes even when the registration below fails, so the caller must not delete the
  // object. It changes thread before it is registered, so that its first call already runs there.
  exported_.emplace_back(path, object);
  object->moveToThread(&callbacks_);
  return bus_.isConnected() && bus_.registerVirtualObject(path, object, QDBusConnection::SingleNode);
}

bool BlueZBus::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  const QCoreApplication* app = QCoreApplication::instance();
  const bool pump = app && QThread::currentThread() == app->thread();
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0.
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

}  // namespace quillon
