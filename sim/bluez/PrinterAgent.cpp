/*
 * Answers BlueZ's pairing calls from a table of PINs kept by adapter path. Serve fills the table;
 * handleMessage cuts the device path in a call down to its adapter, looks that up and replies with
 * the PIN or a rejection. Both reach the table under mutex_.
 */
#include "sim/bluez/PrinterAgent.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <iostream>

namespace quillon::sim {
namespace {

// "/org/bluez/hci1/dev_00_AA_01_00_00_00" -> "/org/bluez/hci1"
QString AdapterOf(const QDBusMessage& message) {
  const auto args = message.arguments();
  // Without arguments the path is empty, which matches no adapter served under a real path.
  const QString device = args.isEmpty() ? QString() : args.at(0).value<QDBusObjectPath>().path();
  return device.left(device.lastIndexOf(QLatin1Char('/')));
}

}  // namespace

void PrinterAgent::Serve(const QString& adapterPath, const std::string& pin) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Serving the same adapter again replaces its PIN.
  pins_[adapterPath] = pin;
}

bool PrinterAgent::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  // False leaves calls on other interfaces to QtDBus.
  if (message.interface() != QLatin1String("org.bluez.Agent1")) return false;
  const QString member = message.member();
  if (member == QLatin1String("Release") || member == QLatin1String("Cancel")) {
    connection.send(message.createReply());
    return true;
  }
  const QString adapter = AdapterOf(message);
  std::string pin;
  bool ours = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = pins_.find(adapter);
    ours = found != pins_.end();
    // Copied, so that the reply is sent without holding the lock.
    if (ours) pin = found->second;
  }
  // A module with Secure Simple Pairing off is only ever asked for its PIN.
  if (ours && member == QLatin1String("RequestPinCode")) {
    connection.send(message.createReply(QString::fromStdString(pin)));
    return true;
  }
  if (!ours)
    std::cerr << "quillon-vprinter: refused a pairing on " << adapter.toStdString()
              << ", which no printer of this program serves (printers of several controllers must run in one "
                 "program: they share BlueZ's one default agent)"
              << std::endl;
  // Also reached for a served adapter when the request is for something other than a PIN code;
  // then nothing is printed.
  connection.send(
      message.createErrorReply(QStringLiteral("org.bluez.Error.Rejected"), QStringLiteral("Not a printer's")));
  return true;
}

QString PrinterAgent::introspect(const QString&) const {
  return QStringLiteral(
      "<interface name=\"org.bluez.Agent1\">"
      "<method name=\"Release\"/>"
      "<method name=\"RequestPinCode\"><arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"out\"/></method>"
      "<method name=\"Cancel\"/>"
      "</interface>");
}

}  // namespace quillon::sim
