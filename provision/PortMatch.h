#pragma once
// Which ports a watch takes: those whose path matches one of its patterns (--match), or that
// a name matching one points to, as the links of /dev/serial/by-path/ point to their ttys.
// A bench of fixed adapters is named by such links, whatever number the kernel gives a tty.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::provision {

// Shell-style matching of the whole text: * and ? never match a '/', [abc], [a-z] and [!a]
// match one character of a set.
bool GlobMatch(std::string_view pattern, std::string_view text);

// A pattern usb:VID:PID (hex) takes the USB printers with those IDs, as usb:PATH.
struct UsbIds {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// Whether the pattern is meant to name USB IDs (it begins with usb:).
bool IsUsbPattern(const std::string& pattern);
// False when it is no usb:VID:PID, each ID one to four hex digits.
bool ParseUsbPattern(const std::string& pattern, UsbIds& ids);

class PortMatch {
 public:
  // USB patterns are taken apart from the globs; one that ParseUsbPattern refuses matches nothing.
  explicit PortMatch(std::vector<std::string> patterns);

  // True when there are patterns: without any, every port is taken under its own name.
  bool Filters() const { return !patterns_.empty() || !usb_.empty(); }
  // The USB printers present now whose IDs a pattern names, each as usb:PATH.
  std::vector<std::string> UsbPorts() const;
  // The name the port is taken under: the port itself when it matches, else the first (in
  // name order) matching entry of a pattern's folder that is the same device; empty when it
  // is not matched.
  std::string Name(const std::string& port) const;
  // The entries of the patterns' folders that match now, in name order, each once.
  std::vector<std::string> Present() const;

 private:
  std::vector<std::string> patterns_;
  std::vector<UsbIds> usb_;
};

}  // namespace quillon::provision
