/*
 * Answers BlueZ's calls for PINs and hands its serial sockets to the links that wait for them. The
 * calls arrive on the bus's thread while links work on theirs, so each object guards its map,
 * keyed by device path, with a mutex. A PIN must be armed before Pair is called and a device
 * expected before ConnectProfile, since BlueZ calls back before it answers either.
 */
#include "ports/bluetooth/bluez/BlueZObjects.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>

namespace quillon {
namespace {

// Without arguments the path is empty, which matches no armed or expected device, so the lookup
// ends in a refusal.
QString FirstPath(const QDBusMessage& message) {
  const auto args = message.arguments();
  return args.isEmpty() ? QString() : args.at(0).value<QDBusObjectPath>().path();
}

void Reject(const QDBusMessage& message, const QDBusConnection& connection) {
  connection.send(message.createErrorReply(QStringLiteral("org.bluez.Error.Rejected"), QStringLiteral("Not ours")));
}

}  // namespace

void BlueZAgent::Arm(const QString& devicePath, const std::string& pin) {
  std::lock_guard<std::mutex> lock(mutex_);
  pins_[devicePath] = pin;
}

void BlueZAgent::Disarm(const QString& devicePath) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = pins_.find(devicePath);
  if (found == pins_.end()) return;
  // Overwrites the stored characters at the same length before erase frees them.
  found->second.assign(found->second.size(), '\0');
  pins_.erase(found);
}

bool BlueZAgent::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.interface() != QLatin1String("org.bluez.Agent1")) return false;
  const QString member = message.member();
  // These two name no device, so they must be answered before the lookup below, which would reject
  // them. The PINs stay armed until Disarm.
  if (member == QLatin1String("Release") || member == QLatin1String("Cancel")) {
    connection.send(message.createReply());
    return true;
  }
  // Copied out so that the lock is not held while the PIN is sent.
  std::string pin;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = pins_.find(FirstPath(message));
    if (found == pins_.end()) {
      Reject(message, connection);
      return true;
    }
    pin = found->second;
  }
  if (member == QLatin1String("RequestPinCode")) {
    connection.send(message.createReply(QString::fromStdString(pin)));
  } else if (member == QLatin1String("RequestPasskey")) {
    bool ok = false;
    // A passkey is a number of at most six digits, while a PIN code is text: "0012" goes out as
    // "0012" above but as 12 here, and "12ab" or "1000000" is refused.
    const uint passkey = QString::fromStdString(pin).toUInt(&ok);
    if (ok && passkey <= 999999) connection.send(message.createReply(passkey));
    else Reject(message, connection);
  } else if (member == QLatin1String("DisplayPinCode") || member == QLatin1String("DisplayPasskey") ||
             member == QLatin1String("RequestConfirmation") || member == QLatin1String("RequestAuthorization") ||
             member == QLatin1String("AuthorizeService")) {
    // The user asked for this printer; confirming its pairing is what the PIN stands for.
    connection.send(message.createReply());
  } else {
    return false;
  }
  return true;
}

// Only describes the interface to callers that ask; handleMessage picks its branch by member name,
// so a change to one needs the same change in the other.
QString BlueZAgent::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.bluez.Agent1\">"
      "<method name=\"Release\"/>"
      "<method name=\"RequestPinCode\"><arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"out\"/></method>"
      "<method name=\"DisplayPinCode\"><arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
      "<method name=\"RequestPasskey\"><arg type=\"o\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
      "<method name=\"DisplayPasskey\"><arg type=\"o\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
      "<arg type=\"q\" direction=\"in\"/></method>"
      "<method name=\"RequestConfirmation\"><arg type=\"o\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
      "</method>"
      "<method name=\"RequestAuthorization\"><arg type=\"o\" direction=\"in\"/></method>"
      "<method name=\"AuthorizeService\"><arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
      "</method>"
      "<method name=\"Cancel\"/>"
      "</interface>");
}

// Closes the sockets that no link took. No lock is needed, as the bus deletes this object after
// its thread has ended.
BlueZProfile::~BlueZProfile() {
  for (const auto& [device, fd] : sockets_)
    if (fd >= 0) ::close(fd);
}

void BlueZProfile::Expect(const QString& devicePath) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto [entry, added] = sockets_.try_emplace(devicePath, -1);
  // A socket left from an earlier attempt is closed, so that Take can only return one that came
  // after this call.
  if (!added && entry->second >= 0) ::close(entry->second);
  entry->second = -1;
}

int BlueZProfile::Take(const QString& devicePath) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = sockets_.find(devicePath);
  if (found == sockets_.end()) return -1;
  const int fd = found->second;
  // Once the entry is gone the destructor no longer closes the socket, and a connection that comes
  // late is refused instead of being kept for nobody.
  sockets_.erase(found);
  return fd;
}

bool BlueZProfile::HasSocket(const QString& devicePath) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = sockets_.find(devicePath);
  return found != sockets_.end() && found->second >= 0;
}

bool BlueZProfile::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.interface() != QLatin1String("org.bluez.Profile1")) return false;
  const QString member = message.member();
  if (member == QLatin1String("NewConnection")) {
    const auto args = message.arguments();
    // Held from the lookup to the store, so that Take or Expect cannot change the entry in
    // between.
    std::lock_guard<std::mutex> lock(mutex_);
    // A connection for a device no link of ours waits for is someone else's: refused, so
    // that BlueZ tells the one who asked for it.
    const auto found = sockets_.find(FirstPath(message));
    // The device and the descriptor are required; the properties that follow them are not read. A
    // second connection is refused while a socket is waiting, since storing it would lose the
    // first descriptor unclosed.
    if (args.size() < 2 || found == sockets_.end() || found->second >= 0) {
      Reject(message, connection);
      return true;
    }
    // The descriptor object closes its own copy when the message goes.
    const int received = args.at(1).value<QDBusUnixFileDescriptor>().fileDescriptor();
    // The duplicate outlives the message and is not inherited by programs started later. If it
    // fails, the entry is back at -1 and the device is still expected.
    found->second = received >= 0 ? ::fcntl(received, F_DUPFD_CLOEXEC, 0) : -1;
    if (found->second < 0) Reject(message, connection);
    else connection.send(message.createReply());
    return true;
  }
  // Acknowledged without touching the map: a socket already taken belongs to its link, and one not
  // yet taken stays for Take, Expect or the destructor.
  if (member == QLatin1String("RequestDisconnection") || member == QLatin1String("Release")) {
    connection.send(message.createReply());
    return true;
  }
  return false;
}

QString BlueZProfile::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.bluez.Profile1\">"
      "<method name=\"Release\"/>"
      "<method name=\"NewConnection\"><arg type=\"o\" direction=\"in\"/><arg type=\"h\" direction=\"in\"/>"
      "<arg type=\"a{sv}\" direction=\"in\"/></method>"
      "<method name=\"RequestDisconnection\"><arg type=\"o\" direction=\"in\"/></method>"
      "</interface>");
}

}  // namespace quillon
