/*
 * Finds new ports by comparing listings: each poll reports the paths that the previous listing
 * lacked, then keeps its own for the next. Start has to come before the first Poll, or the ports
 * already there are reported as arrivals.
 */
#include "provision/PortArrivals.h"

#include "ports/serial/ComPortList.h"

namespace quillon::provision {
namespace {

std::vector<std::string> SerialPortPaths() {
  std::vector<ComPortInfo> ports;
  EnumerateComPorts(ports);
  std::vector<std::string> paths;
  for (const auto& p : ports) paths.push_back(p.path);
  return paths;
}

}  // namespace

PortArrivals::PortArrivals() : lister_(SerialPortPaths) {}

PortArrivals::PortArrivals(const PortMatch& match)
    : lister_([match] {
        std::vector<std::string> ports = SerialPortPaths();
        for (std::string& usb : match.UsbPorts()) ports.push_back(std::move(usb));
        return ports;
      }) {}

PortArrivals::PortArrivals(Lister lister) : lister_(std::move(lister)) {}

void PortArrivals::Start() {
  const auto now = lister_();
  present_ = std::set<std::string>(now.begin(), now.end());
}

std::vector<std::string> PortArrivals::Poll() {
  std::vector<std::string> arrived;
  std::set<std::string> now;
  for (const auto& path : lister_()) {
    // A path listed twice is reported once.
    if (!now.insert(path).second) continue;
    if (!present_.count(path)) arrived.push_back(path);
  }
  // Replaced, not added to, so that a port which vanished counts as new when it returns.
  present_ = std::move(now);
  return arrived;
}

}  // namespace quillon::provision
