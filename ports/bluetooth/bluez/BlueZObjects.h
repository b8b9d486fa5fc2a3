#pragma once
// The two objects we export to BlueZ: the pairing agent and the serial client profile. Each
// answers only for the devices a pairing or connection of ours is under way with, every such
// device on its own, so links opened at once on several threads never take each other's.
#include <QDBusVirtualObject>
#include <QString>
#include <map>
#include <mutex>
#include <string>

namespace quillon {

// org.bluez.Agent1: gives a device's PIN (never logged) when BlueZ asks for it.
class BlueZAgent : public QDBusVirtualObject {
 public:
  // Answers for this device with this PIN until Disarm.
  void Arm(const QString& devicePath, const std::string& pin);
  void Disarm(const QString& devicePath);
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  std::mutex mutex_;
  std::map<QString, std::string> pins_;
};

// org.bluez.Profile1: keeps the socket BlueZ hands over for each expected device.
class BlueZProfile : public QDBusVirtualObject {
 public:
  ~BlueZProfile() override;
  // Waits for a connection to this device.
  void Expect(const QString& devicePath);
  // The device's socket (the caller owns it), or -1; either way the device is expected no more.
  int Take(const QString& devicePath);
  bool HasSocket(const QString& devicePath);
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  std::mutex mutex_;
  std::map<QString, int> sockets_;  // -1 until the device's connection comes
};

}  // namespace quillon
