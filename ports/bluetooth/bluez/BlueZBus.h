#pragma once
// A connection to BlueZ on D-Bus, and the thread on which the objects we export to it (agents,
// profiles) answer its calls. BlueZ calls those objects back while it pairs and connects, and
// waits for their answer before it answers us, so they must answer whichever thread waits and
// whatever the program's main thread is busy with. A QCoreApplication must exist.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QString>
#include <QThread>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

inline const QString kBluezService = QStringLiteral("org.bluez");
inline const QString kBluezAdapterIface = QStringLiteral("org.bluez.Adapter1");
inline const QString kBluezDeviceIface = QStringLiteral("org.bluez.Device1");
inline const QString kBluezAgentManagerIface = QStringLiteral("org.bluez.AgentManager1");
inline const QString kBluezProfileManagerIface = QStringLiteral("org.bluez.ProfileManager1");
inline const QString kBluezManagerPath = QStringLiteral("/org/bluez");

// BlueZ's objects: interfaces and their properties, by object path (so radios come in order).
using BlueZInterfaces = std::map<QString, QVariantMap>;
using BlueZObjects = std::map<QString, BlueZInterfaces>;

class BlueZBus {
 public:
  // Guards against a service that never answers; not a protocol wait, so not scaled.
  static constexpr int kCallTimeoutMs = 3000;

  // The bus at busAddress (tests), or the system bus when it is empty.
  explicit BlueZBus(const std::string& busAddress);
  ~BlueZBus();
  BlueZBus(const BlueZBus&) = delete;
  BlueZBus& operator=(const BlueZBus&) = delete;

  bool Connected() const { return bus_.isConnected(); }
  std::string LastError() const { return bus_.lastError().message().toStdString(); }

  QDBusMessage Call(const QString& path, const QString& iface, const QString& method, const QVariantList& args = {},
                    int timeoutMs = kCallTimeoutMs);
  QDBusPendingCall CallAsync(const QString& path, const QString& iface, const QString& method, const QVariantList& args,
                             int timeoutMs);
  std::optional<QVariant> Property(const QString& path, const QString& iface, const QString& name);
  bool SetProperty(const QString& path, const QString& iface, const QString& name, const QVariant& value);
  std::optional<BlueZObjects> ManagedObjects();

  // Serves object at path on the bus's thread; the bus owns it from here on and deletes it
  // once that thread has ended, so a call still queued for it never meets a deleted object.
  bool Export(const QString& path, QDBusVirtualObject* object);

  // Waits until done() holds or timeoutMs pass. On the application's main thread its event
  // loop runs meanwhile (user input aside), only so that a window stays painted.
  static bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

 private:
  QString name_;
  QDBusConnection bus_;
  QThread callbacks_;
  std::vector<std::pair<QString, std::unique_ptr<QDBusVirtualObject>>> exported_;
};

inline bool IsErrorReply(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

}  // namespace quillon
