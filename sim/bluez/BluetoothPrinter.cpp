#include "sim/bluez/BluetoothPrinter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDBusObjectPath>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "ports/bluetooth/BtAddress.h"
#include "ports/bluetooth/bluez/BlueZBus.h"
#include "sim/bluez/ManagementSocket.h"
#include "sim/bluez/PrinterAgent.h"

namespace quillon::sim {
namespace {

// The kernel's RFCOMM socket ABI, as BlueZ's headers give it.
constexpr int kBtProtoRfcomm = 3;
constexpr int kSolBluetooth = 274;
constexpr int kBtSecurity = 4;
constexpr std::uint8_t kBtSecurityMedium = 2;  // authenticated: only a paired PC connects

struct __attribute__((packed)) BdAddr {
  std::uint8_t b[6];
};
struct SockaddrRc {
  sa_family_t family;
  BdAddr address;
  std::uint8_t channel;
};
struct BtSecurity {
  std::uint8_t level;
  std::uint8_t keySize;
};

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::runtime_error Failure(const std::string& controller, const std::string& why) {
  return std::runtime_error(controller + ": " + why);
}

}  // namespace

std::string SerialPortRecord(std::uint8_t channel) {
  char record[1024];
  std::snprintf(record, sizeof record,
                "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><record>"
                "<attribute id=\"0x0001\"><sequence><uuid value=\"0x1101\" /></sequence></attribute>"
                "<attribute id=\"0x0004\"><sequence><sequence><uuid value=\"0x0100\" /></sequence>"
                "<sequence><uuid value=\"0x0003\" /><uint8 value=\"0x%02x\" /></sequence></sequence></attribute>"
                "<attribute id=\"0x0005\"><sequence><uuid value=\"0x1002\" /></sequence></attribute>"
                "<attribute id=\"0x0009\"><sequence><sequence><uuid value=\"0x1101\" /><uint16 value=\"0x0102\" />"
                "</sequence></sequence></attribute>"
                "<attribute id=\"0x0100\"><text value=\"Serial Port\" /></attribute>"
                "</record>",
                channel);
  return record;
}

BluetoothPrinter::BluetoothPrinter(BlueZBus& bus, ManagementSocket& management, PrinterAgent& agent,
                                   const std::string& controller, Options options)
    : bus_(bus),
      management_(management),
      agent_(agent),
      controller_(controller),
      index_(ControllerIndex(controller)),
      options_(std::move(options)),
      adapterPath_(QStringLiteral("/org/bluez/") + QString::fromStdString(controller)) {
  if (index_ < 0) throw Failure(controller_, "not a controller's name (hci0, hci1, ...)");
  try {
    SetUpController();
    Listen();
    RegisterRecord();
    int pair[2];
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      throw Failure(controller_, "cannot make the printer's socket");
    printerSide_ = pair[0];
    printerEnd_ = pair[1];
  } catch (...) {
    CloseFd(listener_);
    CloseFd(wake_);
    throw;
  }
  printer_ = std::make_unique<VirtualPrinter>(options_);
  printer_->Start(printerEnd_);
  thread_ = std::thread([this] { Run(); });
}

BluetoothPrinter::~BluetoothPrinter() {
  stopping_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  printer_->Stop();
  DropHost();
  CloseFd(listener_);
  CloseFd(wake_);
  CloseFd(printerSide_);
  CloseFd(printerEnd_);
  management_.SetPowered(static_cast<std::uint16_t>(index_), false);
}

void BluetoothPrinter::SetUpController() {
  const auto address = bus_.Property(adapterPath_, kBluezAdapterIface, QStringLiteral("Address"));
  if (!address) throw Failure(controller_, "BlueZ has no such controller (is bluetoothd running?)");
  address_ = ParseBtAddress(address->toString().toStdString()).value_or(0);
  if (!management_.UseLegacyPairing(static_cast<std::uint16_t>(index_))) throw Failure(controller_, management_.Why());
  // Named once powered: a controller that is still powering up refuses its name.
  if (!bus_.SetProperty(adapterPath_, kBluezAdapterIface, QStringLiteral("Alias"),
                        QString::fromStdString(options_.btName)))
    throw Failure(controller_, "BlueZ would not name the controller");
  agent_.Serve(adapterPath_, options_.btPin);
  // For good, as a module is: no time-outs.
  const bool open = bus_.SetProperty(adapterPath_, kBluezAdapterIface, QStringLiteral("PairableTimeout"), 0u) &&
                    bus_.SetProperty(adapterPath_, kBluezAdapterIface, QStringLiteral("Pairable"), true) &&
                    bus_.SetProperty(adapterPath_, kBluezAdapterIface, QStringLiteral("DiscoverableTimeout"), 0u) &&
                    bus_.SetProperty(adapterPath_, kBluezAdapterIface, QStringLiteral("Discoverable"), true);
  if (!open) throw Failure(controller_, "BlueZ would not make the controller discoverable and pairable");
}

void BluetoothPrinter::Listen() {
  listener_ = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, kBtProtoRfcomm);
  if (listener_ < 0) throw Failure(controller_, std::string("no RFCOMM sockets (") + std::strerror(errno) + ")");
  SockaddrRc local{};
  local.family = AF_BLUETOOTH;
  for (int i = 0; i < 6; ++i) local.address.b[i] = static_cast<std::uint8_t>(address_ >> (8 * i));
  local.channel = kPrinterChannel;
  const BtSecurity security{kBtSecurityMedium, 0};
  if (::setsockopt(listener_, kSolBluetooth, kBtSecurity, &security, sizeof security) != 0 ||
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(listener_, 1) != 0)
    throw Failure(controller_, "cannot listen on RFCOMM channel " + std::to_string(kPrinterChannel) + " (" +
                                   std::strerror(errno) + ")");
}

void BluetoothPrinter::RegisterRecord() {
  // A service class of our own per controller: BlueZ lets one registration hold a class, and
  // the PC side's serial port client must be free to register the serial port's.
  char uuid[40];
  std::snprintf(uuid, sizeof uuid, "5155494c-4c4f-4e00-8000-%012llx", static_cast<unsigned long long>(address_));
  QVariantMap options;
  options[QStringLiteral("Role")] = QStringLiteral("server");
  options[QStringLiteral("Name")] = QStringLiteral("Serial Port");
  options[QStringLiteral("ServiceRecord")] = QString::fromStdString(SerialPortRecord(kPrinterChannel));
  const QString path = QStringLiteral("/org/quillon/vprinter/") + QString::fromStdString(controller_);
  const QDBusMessage reply =
      bus_.Call(kBluezManagerPath, kBluezProfileManagerIface, QStringLiteral("RegisterProfile"),
                {QVariant::fromValue(QDBusObjectPath(path)), QString::fromLatin1(uuid), options});
  if (IsErrorReply(reply))
    throw Failure(controller_,
                  "BlueZ would not take the serial port record (" + reply.errorMessage().toStdString() + ")");
}

void BluetoothPrinter::Run() {
  while (!stopping_ && !gone_) {
    pollfd fds[4] = {{wake_, POLLIN, 0}, {listener_, POLLIN, 0}, {printerSide_, POLLIN, 0}, {host_, POLLIN, 0}};
    if (::poll(fds, host_ >= 0 ? 4 : 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) Accept();
    if (fds[2].revents) FromPrinter();
    if (host_ >= 0 && fds[3].revents) FromHost();
  }
}

void BluetoothPrinter::Accept() {
  const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return;
  // A module serves one PC at a time.
  if (host_ >= 0) {
    ::close(connection);
    return;
  }
  host_ = connection;
}

void BluetoothPrinter::FromHost() {
  std::uint8_t bytes[4096];
  ssize_t n = ::recv(host_, bytes, sizeof bytes, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    DropHost();  // the PC went
    return;
  }
  const int switchOffAt = options_.faults.unplugAfterBytes;
  if (switchOffAt > 0) n = static_cast<ssize_t>(std::min<std::uint64_t>(n, switchOffAt - received_));
  for (ssize_t off = 0; off < n;) {
    const ssize_t w = ::send(printerSide_, bytes + off, static_cast<std::size_t>(n - off), MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    off += w;
  }
  received_ += static_cast<std::uint64_t>(n);
  if (switchOffAt > 0 && received_ >= static_cast<std::uint64_t>(switchOffAt)) SwitchOff();
}

void BluetoothPrinter::FromPrinter() {
  std::uint8_t bytes[4096];
  const ssize_t n = ::recv(printerSide_, bytes, sizeof bytes, MSG_DONTWAIT);
  if (n < 0) return;
  if (n == 0) {
    // The printer dropped the link (the hang-up fault): the module lets the PC go.
    DropHost();
    gone_ = true;
    return;
  }
  // Without a PC the module's radio has no one to say it to.
  for (ssize_t off = 0; host_ >= 0 && off < n;) {
    const ssize_t w = ::send(host_, bytes + off, static_cast<std::size_t>(n - off), MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    off += w;
  }
}

void BluetoothPrinter::DropHost() {
  if (host_ < 0) return;
  ::shutdown(host_, SHUT_RDWR);
  CloseFd(host_);
}

void BluetoothPrinter::SwitchOff() {
  std::cerr << "quillon-vprinter: " << controller_ << " switched off after " << received_ << " bytes" << std::endl;
  management_.SetPowered(static_cast<std::uint16_t>(index_), false);
  DropHost();
  gone_ = true;
}

}  // namespace quillon::sim
