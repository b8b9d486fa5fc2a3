#pragma once
// The two objects we export to BlueZ: the pairing agent and the serial client profile. Both
// answer only for the one device a pairing or connection is under way with.
#include <QDBusVirtualObject>
#include <QString>
#include <mutex>
#include <string>

namespace quillon {

// org.bluez.Agent1: gives the configured PIN (never logged) when BlueZ asks for it.
class BlueZAgent : public QDBusVirtualObject {
 public:
  // Answers for this device with this PIN until Disarm.
  void Arm(const QString& devicePath, const std::string& pin);
  void Disarm();
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  std::mutex mutex_;
  QString device_;
  std::string pin_;
};

// org.bluez.Profile1: keeps the socket BlueZ hands over for the expected device.
class BlueZProfile : public QDBusVirtualObject {
 public:
  ~BlueZProfile() override;
  // Waits for a connection to this device, dropping any socket not yet taken.
  void Expect(const QString& devicePath);
  // The received socket (the caller owns it), or -1.
  int TakeFd();
  bool HasFd();
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  std::mutex mutex_;
  QString device_;
  int fd_ = -1;
};

}  // namespace quillon
