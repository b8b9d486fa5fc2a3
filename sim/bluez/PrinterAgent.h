#pragma once
// The pairing agent of the printers' modules: when a PC pairs with one of them, BlueZ asks the
// system's default agent for the PIN, and this one answers with that printer's. BlueZ has one
// default agent, so the printers of all controllers that one program serves share it; a
// pairing on any other controller is refused, and said.
#include <QDBusVirtualObject>
#include <QString>
#include <map>
#include <mutex>
#include <string>

namespace quillon::sim {

class PrinterAgent : public QDBusVirtualObject {
 public:
  // Answers pairings with devices of this adapter (its object path) with this PIN.
  void Serve(const QString& adapterPath, const std::string& pin);
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  std::mutex mutex_;
  std::map<QString, std::string> pins_;  // by adapter path
};

}  // namespace quillon::sim
