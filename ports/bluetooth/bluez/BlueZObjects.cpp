#include "ports/bluetooth/bluez/BlueZObjects.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>

namespace quillon {
namespace {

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
  device_ = devicePath;
  pin_ = pin;
}

void BlueZAgent::Disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  device_.clear();
  pin_.assign(pin_.size(), '\0');
  pin_.clear();
}

bool BlueZAgent::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.interface() != QLatin1String("org.bluez.Agent1")) return false;
  const QString member = message.member();
  if (member == QLatin1String("Release") || member == QLatin1String("Cancel")) {
    connection.send(message.createReply());
    return true;
  }
  std::string pin;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device_.isEmpty() || FirstPath(message) != device_) {
      Reject(message, connection);
      return true;
    }
    pin = pin_;
  }
  if (member == QLatin1String("RequestPinCode")) {
    connection.send(message.createReply(QString::fromStdString(pin)));
  } else if (member == QLatin1String("RequestPasskey")) {
    bool ok = false;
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

BlueZProfile::~BlueZProfile() {
  if (fd_ >= 0) ::close(fd_);
}

void BlueZProfile::Expect(const QString& devicePath) {
  std::lock_guard<std::mutex> lock(mutex_);
  device_ = devicePath;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int BlueZProfile::TakeFd() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int fd = fd_;
  fd_ = -1;
  device_.clear();
  return fd;
}

bool BlueZProfile::HasFd() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_ >= 0;
}

bool BlueZProfile::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.interface() != QLatin1String("org.bluez.Profile1")) return false;
  const QString member = message.member();
  if (member == QLatin1String("NewConnection")) {
    const auto args = message.arguments();
    std::lock_guard<std::mutex> lock(mutex_);
    if (args.size() < 2 || device_.isEmpty() || FirstPath(message) != device_ || fd_ >= 0) {
      Reject(message, connection);
      return true;
    }
    // The descriptor object closes its own copy when the message goes.
    const int received = args.at(1).value<QDBusUnixFileDescriptor>().fileDescriptor();
    fd_ = received >= 0 ? ::fcntl(received, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd_ < 0) Reject(message, connection);
    else connection.send(message.createReply());
    return true;
  }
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
