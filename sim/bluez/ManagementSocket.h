#pragma once
// The kernel's Bluetooth management interface, for the one setting of a printer's module that
// BlueZ's D-Bus API does not offer: Secure Simple Pairing off, so that the controller pairs by
// PIN as the printers' modules do. Needs CAP_NET_ADMIN.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace quillon::sim {

class ManagementSocket {
 public:
  // Opens the control channel; Ok() says whether it could, Why() why not (or why the last
  // command failed).
  ManagementSocket();
  ~ManagementSocket();
  ManagementSocket(const ManagementSocket&) = delete;
  ManagementSocket& operator=(const ManagementSocket&) = delete;

  bool Ok() const { return fd_ >= 0; }
  const std::string& Why() const { return why_; }

  // Powers the controller off, turns Secure Simple Pairing off and powers it on again: a
  // controller takes the setting from its reset at power-on. False with Why() on failure.
  bool UseLegacyPairing(std::uint16_t index);
  bool SetPowered(std::uint16_t index, bool on);

 private:
  bool Command(std::uint16_t opcode, std::uint16_t index, const std::vector<std::uint8_t>& params, const char* what);

  std::mutex mutex_;  // one command and its answer at a time, whichever printer asks
  int fd_ = -1;
  std::string why_;
};

// The controller index of a name like "hci1"; -1 for anything else.
int ControllerIndex(const std::string& name);

}  // namespace quillon::sim
