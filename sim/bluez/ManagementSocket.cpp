/*
 * Talks to the kernel's Bluetooth management channel over a raw HCI socket. The constructor opens
 * and binds it; SetPowered and UseLegacyPairing then both go through Command, which builds a
 * packet, sends it and reads events until the matching answer arrives or the time runs out. A
 * failure comes back as false with the reason in why_, which a later success does not clear.
 */
#include "sim/bluez/ManagementSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

namespace quillon::sim {
namespace {

// The management interface's ABI (BlueZ's doc/mgmt-api.txt), little-endian throughout.
constexpr int kBtProtoHci = 1;
constexpr std::uint16_t kHciChannelControl = 3;
// Means no controller: the control channel is bound with it, and ControllerIndex does not accept
// it as an index.
constexpr std::uint16_t kHciDevNone = 0xFFFF;
constexpr std::uint16_t kOpSetPowered = 0x0005;
constexpr std::uint16_t kOpSetSsp = 0x000B;
constexpr std::uint16_t kEvCommandComplete = 0x0001;
constexpr std::uint16_t kEvCommandStatus = 0x0002;
constexpr int kReplyTimeoutMs = 5000;

struct SockaddrHci {
  sa_family_t family;
  std::uint16_t dev;
  std::uint16_t channel;
};

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

// All that follows "hci" must be a number below 0xFFFF: "hci1" gives 1, while "hci1x" stops short
// of the end, "hci-1" parses as negative and "hci65535" is the no-controller value, so these three
// give -1.
int ControllerIndex(const std::string& name) {
  if (name.rfind("hci", 0) != 0 || name.size() == 3) return -1;
  int index = -1;
  const char* end = name.data() + name.size();
  const auto [ptr, ec] = std::from_chars(name.data() + 3, end, index);
  return ec == std::errc() && ptr == end && index >= 0 && index < kHciDevNone ? index : -1;
}

ManagementSocket::ManagementSocket() {
  fd_ = ::socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, kBtProtoHci);
  if (fd_ < 0) {
    why_ = std::string("no Bluetooth in this kernel (") + std::strerror(errno) + ")";
    return;
  }
  const SockaddrHci address{AF_BLUETOOTH, kHciDevNone, kHciChannelControl};
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    why_ = std::string("the kernel's Bluetooth management needs CAP_NET_ADMIN (") + std::strerror(errno) + ")";
    ::close(fd_);
    fd_ = -1;
  }
}

ManagementSocket::~ManagementSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool ManagementSocket::SetPowered(std::uint16_t index, bool on) {
  return Command(kOpSetPowered, index, {static_cast<std::uint8_t>(on)}, on ? "power on" : "power off");
}

bool ManagementSocket::UseLegacyPairing(std::uint16_t index) {
  // Each step runs only if the one before succeeded, so why_ tells of the step that failed.
  return SetPowered(index, false) && Command(kOpSetSsp, index, {0}, "turn Secure Simple Pairing off") &&
         SetPowered(index, true);
}

bool ManagementSocket::Command(std::uint16_t opcode, std::uint16_t index, const std::vector<std::uint8_t>& params,
                               const char* what) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Keeps the constructor's reason in why_.
  if (fd_ < 0) return false;
  std::vector<std::uint8_t> packet;
  // A header of opcode, index and parameter length, then the parameters: powering on hci1 sends 05
  // 00 01 00 01 00 01.
  PutLe16(packet, opcode);
  PutLe16(packet, index);
  PutLe16(packet, static_cast<std::uint16_t>(params.size()));
  packet.insert(packet.end(), params.begin(), params.end());
  if (::send(fd_, packet.data(), packet.size(), 0) != static_cast<ssize_t>(packet.size())) {
    why_ = std::string("cannot ") + what + " (" + std::strerror(errno) + ")";
    return false;
  }
  // Events for other controllers and other commands pass by until ours is answered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
  for (;;) {
    // Worked out anew each round, so a stream of unrelated events cannot stretch the wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd readable{fd_, POLLIN, 0};
    if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) {
      why_ = std::string("no answer to ") + what;
      return false;
    }
    std::uint8_t event[512];
    const ssize_t n = ::recv(fd_, event, sizeof event, 0);
    // Both answers start with a 6-byte header, a 2-byte opcode and a status byte, so anything
    // shorter is none.
    if (n < 9) continue;
    const std::uint16_t code = Le16(event);
    if ((code != kEvCommandComplete && code != kEvCommandStatus) || Le16(event + 2) != index ||
        Le16(event + 6) != opcode)
      continue;
    const std::uint8_t status = event[8];
    if (status == 0) return true;
    why_ = std::string("the controller refused to ") + what + " (management status " + std::to_string(status) + ")";
    return false;
  }
}

}  // namespace quillon::sim
