/*
 * Turns a Bluetooth controller managed by BlueZ into a printer's serial port module and joins it
 * to a bridge. Construction prepares the controller, opens an RFCOMM listener at the controller's
 * address, then registers a service record naming the same channel. Afterwards the bridge drives
 * the module: Watch offers the sockets to poll, Serve accepts a PC or passes its bytes to the
 * printer, and ToHost sends the answers back. The current connection, held in one descriptor,
 * decides what is polled and whether answers go anywhere. Setup failures surface as exceptions
 * that start with the controller's name.
 */
#include "sim/bluez/BluetoothPrinter.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDBusObjectPath>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "ports/bluetooth/BtAddress.h"
#include "ports/bluetooth/bluez/BlueZBus.h"
#include "sim/OwnedFd.h"
#include "sim/bluez/ManagementSocket.h"
#include "sim/bluez/PrinterAgent.h"

namespace quillon::sim {

// The channel goes in as two hex digits, so channel 1 becomes 0x01. It must be the channel Listen
// binds, since a PC learns from this record where to connect.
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

namespace {

// The kernel's RFCOMM socket ABI, as BlueZ's headers give it.
constexpr int kBtProtoRfcomm = 3;
constexpr int kSolBluetooth = 274;
constexpr int kBtSecurity = 4;
constexpr std::uint8_t kBtSecurityMedium = 2;  // authenticated: only a paired PC connects

struct __attribute__((packed)) BdAddr {
  std::uint8_t b[6];
};
// Passed to bind as raw memory, so order and widths must match the kernel's. The packed address
// sits at offset 2 and the channel at offset 8.
struct SockaddrRc {
  sa_family_t family;
  BdAddr address;
  std::uint8_t channel;
};
struct BtSecurity {
  std::uint8_t level;
  std::uint8_t keySize;
};

// As much as an RFCOMM read or write moves at once.
constexpr std::size_t kChunk = 4096;

// Returns the exception instead of throwing it, so each caller's own throw shows where control
// leaves.
std::runtime_error Failure(const std::string& controller, const std::string& why) {
  return std::runtime_error(controller + ": " + why);
}

// The module's part: the controller, its RFCOMM channel, and the PC on it while there is one.
class BluetoothModule final : public BridgedDevice {
 public:
  // The three steps depend on their order: SetUpController fills address_, which Listen binds to
  // and RegisterRecord builds its UUID from. The bus and the management socket are kept by
  // reference and must outlive the module, whose destructor still powers the controller off.
  BluetoothModule(BlueZBus& bus, ManagementSocket& management, PrinterAgent& agent, const std::string& controller,
                  const Options& options)
      : bus_(bus),
        management_(management),
        controller_(controller),
        index_(ControllerIndex(controller)),
        adapterPath_(QStringLiteral("/org/bluez/") + QString::fromStdString(controller)) {
    // Checked before anything else because later calls cast the index to an unsigned 16-bit value,
    // where -1 would become 65535.
    if (index_ < 0) throw Failure(controller_, "not a controller's name (hci0, hci1, ...)");
    SetUpController(agent, options);
    Listen();
    RegisterRecord();
  }
  ~BluetoothModule() override {
    DropHost();
    listener_.Reset();
    PowerOff();
  }
  BluetoothModule(const BluetoothModule&) = delete;
  BluetoothModule& operator=(const BluetoothModule&) = delete;

  std::uint64_t Address() const { return address_; }

  // Serve relies on this order: the listener is always entry 0, and the PC's socket is entry 1
  // only while there is one.
  void Watch(std::vector<pollfd>& fds) const override {
    fds.push_back({listener_.Get(), POLLIN, 0});
    if (host_.Valid()) fds.push_back({host_.Get(), POLLIN, 0});
  }
  void Serve(std::span<const pollfd> fds, PrinterInlet& printer) override {
    // Only a PC that was there when the bridge looked can have sent anything.
    const bool hadHost = fds.size() > 1;
    // Accept may set host_ during this call. With one entry polled, host_ is then valid but fds[1]
    // does not exist, which is why the size is tested and not host_.
    if (fds[0].revents & POLLIN) Accept();
    // Any event counts, not just POLLIN: on a hang-up or error, recv reports it and FromHost drops
    // the connection.
    if (hadHost && fds[1].revents) FromHost(printer);
  }
  void ToHost(const std::uint8_t* bytes, std::size_t size) override;
  void Unplug(std::uint64_t received) override {
    std::cerr << "quillon-vprinter: " << controller_ << " switched off after " << received << " bytes" << std::endl;
    // Power goes first, the reverse of the destructor, so the radio is already off when the PC's
    // socket is shut down.
    PowerOff();
    DropHost();
  }
  // The module lets the PC go.
  void HangUp() override { DropHost(); }

 private:
  void SetUpController(PrinterAgent& agent, const Options& options);
  void Listen();
  void RegisterRecord();
  void Accept();
  void FromHost(PrinterInlet& printer);
  void DropHost();
  void PowerOff() { management_.SetPowered(static_cast<std::uint16_t>(index_), false); }

  BlueZBus& bus_;
  ManagementSocket& management_;
  const std::string controller_;
  const int index_;
  const QString adapterPath_;
  std::uint64_t address_ = 0;
  OwnedFd listener_;
  OwnedFd host_;  // the PC's connection, while there is one
};

void BluetoothModule::SetUpController(PrinterAgent& agent, const Options& options) {
  const auto address = bus_.Property(adapterPath_, kBluezAdapterIface, QStringLiteral("Address"));
  if (!address) throw Failure(controller_, "BlueZ has no such controller (is bluetoothd running?)");
  address_ = ParseBtAddress(address->toString().toStdString()).value_or(0);
  if (!management_.UseLegacyPairing(static_cast<std::uint16_t>(index_))) throw Failure(controller_, management_.Why());
  // Named once powered: a controller that is still powering up refuses its name.
  if (!bus_.SetProperty(adapterPath_, kBluezAdapterIface, QStringLiteral("Alias"),
                        QString::fromStdString(options.btName)))
    throw Failure(controller_, "BlueZ would not name the controller");
  // The agent has the PIN before the controller becomes pairable below, so a PC that pairs at once
  // can be answered.
  agent.Serve(adapterPath_, options.btPin);
  // For good, as a module is: no time-outs.
  const bool open = bus_.SetProperty(adapterPath_, kBluezAdapterIface, QStringLiteral("PairableTimeout"), 0u) &&
                    bus_.SetProperty(adapterPath_, kBluezAdapterIface, QStringLiteral("Pairable"), true) &&
                    bus_.SetProperty(adapterPath_, kBluezAdapterIface, QStringLiteral("DiscoverableTimeout"), 0u) &&
                    bus_.SetProperty(adapterPath_, kBluezAdapterIface, QStringLiteral("Discoverable"), true);
  // The chain stops at the first property BlueZ refuses, and later ones are then not attempted.
  if (!open) throw Failure(controller_, "BlueZ would not make the controller discoverable and pairable");
}

void BluetoothModule::Listen() {
  listener_.Reset(::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, kBtProtoRfcomm));
  if (!listener_.Valid()) throw Failure(controller_, std::string("no RFCOMM sockets (") + std::strerror(errno) + ")");
  SockaddrRc local{};
  local.family = AF_BLUETOOTH;
  // Lowest byte first, as the kernel stores addresses: 0x112233445566 gives b[0] = 0x66 and b[5] =
  // 0x11.
  for (int i = 0; i < 6; ++i) local.address.b[i] = static_cast<std::uint8_t>(address_ >> (8 * i));
  local.channel = kPrinterChannel;
  const BtSecurity security{kBtSecurityMedium, 0};
  // The security level is set before listen, so it is in force before a PC can connect. The chain
  // stops at the first failure, leaving errno to describe that call.
  if (::setsockopt(listener_.Get(), kSolBluetooth, kBtSecurity, &security, sizeof security) != 0 ||
      ::bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(listener_.Get(), 1) != 0)
    throw Failure(controller_, "cannot listen on RFCOMM channel " + std::to_string(kPrinterChannel) + " (" +
                                   std::strerror(errno) + ")");
}

void BluetoothModule::RegisterRecord() {
  // A service class of our own per controller: BlueZ lets one registration hold a class, and
  // the PC side's serial port client must be free to register the serial port's.
  char uuid[40];
  // Twelve hex digits hold the 48-bit address, zero-padded: 0x1a2b ends the UUID in 000000001a2b.
  // The text is 36 characters plus the terminator, within the 40 bytes.
  std::snprintf(uuid, sizeof uuid, "5155494c-4c4f-4e00-8000-%012llx", static_cast<unsigned long long>(address_));
  QVariantMap options;
  options[QStringLiteral("Role")] = QStringLiteral("server");
  options[QStringLiteral("Name")] = QStringLiteral("Serial Port");
  // PCs are shown this record, so they find the serial port class although the registration uses
  // the UUID above.
  options[QStringLiteral("ServiceRecord")] = QString::fromStdString(SerialPortRecord(kPrinterChannel));
  const QString path = QStringLiteral("/org/quillon/vprinter/") + QString::fromStdString(controller_);
  const QDBusMessage reply =
      bus_.Call(kBluezManagerPath, kBluezProfileManagerIface, QStringLiteral("RegisterProfile"),
                {QVariant::fromValue(QDBusObjectPath(path)), QString::fromLatin1(uuid), options});
  if (IsErrorReply(reply))
    throw Failure(controller_,
                  "BlueZ would not take the serial port record (" + reply.errorMessage().toStdString() + ")");
}

// A surplus PC is accepted and then closed, because leaving it queued would keep the listener
// readable and wake poll again and again.
void BluetoothModule::Accept() {
  const int connection = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return;
  // A module serves one PC at a time.
  if (host_.Valid()) {
    ::close(connection);
    return;
  }
  host_.Reset(connection);
}

void BluetoothModule::FromHost(PrinterInlet& printer) {
  std::uint8_t bytes[kChunk];
  // The socket itself is blocking, so MSG_DONTWAIT keeps a wake-up without data from stalling the
  // caller.
  const ssize_t n = ::recv(host_.Get(), bytes, sizeof bytes, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    DropHost();  // the PC went
    return;
  }
  printer.FromHost(bytes, static_cast<std::size_t>(n));
}

void BluetoothModule::ToHost(const std::uint8_t* bytes, std::size_t size) {
  // Without a PC the module's radio has no one to say it to.
  for (std::size_t off = 0; host_.Valid() && off < size;) {
    // A send may take only part: if 60 of 100 bytes go, the next starts at offset 60. MSG_NOSIGNAL
    // turns a vanished PC into an error instead of a SIGPIPE that would end the process.
    const ssize_t w = ::send(host_.Get(), bytes + off, size - off, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    off += static_cast<std::size_t>(w);
  }
}

// Does nothing without a connection, so the several paths that end one may call it in any order or
// twice.
void BluetoothModule::DropHost() {
  if (!host_.Valid()) return;
  ::shutdown(host_.Get(), SHUT_RDWR);
  host_.Reset();
}

}  // namespace

BluetoothPrinter::BluetoothPrinter(BlueZBus& bus, ManagementSocket& management, PrinterAgent& agent,
                                   const std::string& controller, const Options& options) {
  // Built outside the try, since its own errors already carry the controller's name and would
  // otherwise get it twice.
  auto module = std::make_unique<BluetoothModule>(bus, management, agent, controller, options);
  // Must be read before the move below, which leaves module null.
  address_ = module->Address();
  try {
    bridge_ = std::make_unique<DeviceBridge>(std::move(module), options, kChunk);
  } catch (const std::runtime_error& e) {
    throw Failure(controller, e.what());
  }
}

}  // namespace quillon::sim
