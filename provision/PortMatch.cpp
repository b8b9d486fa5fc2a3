/*
 * Decides by glob patterns and USB IDs which ports are taken and under what name. The constructor
 * sorts the patterns into globs and ID pairs; globs are matched against paths and folder listings,
 * ID pairs against the HID devices. Nothing is cached: each question lists the folders or devices
 * again, so an answer holds for that moment.
 */
#include "provision/PortMatch.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "ports/hid/HidDevice.h"

namespace quillon::provision {
namespace {

namespace fs = std::filesystem;

// The bracket expression at pattern[0] ('['), against c; its length in `used`, 0 when the
// bracket never closes (then '[' is an ordinary character).
bool BracketMatches(std::string_view pattern, char c, std::size_t& used) {
  std::size_t i = 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool matched = false;
  // A ']' right after the opening is one of the set.
  for (bool firstChar = true; i < pattern.size() && (firstChar || pattern[i] != ']'); firstChar = false) {
    const char low = pattern[i];
    char high = low;
    // A range needs an end before the closing bracket: [a-c] takes a, b and c, but in [a-] the '-'
    // is an ordinary member of the set.
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = pattern[i + 2];
      i += 3;
    } else {
      ++i;
    }
    matched |= low <= c && c <= high;
  }
  if (i >= pattern.size()) {
    used = 0;
    return false;
  }
  used = i + 1;
  return matched != negated;
}

// The folder a pattern's matches are listed in; empty when the folder part has wildcards
// of its own (such a pattern only matches ports by their own path).
std::string FolderOf(const std::string& pattern) {
  const auto slash = pattern.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string folder = slash == 0 ? "/" : pattern.substr(0, slash);
  return folder.find_first_of("*?[") == std::string::npos ? folder : std::string();
}

// The folder's entries that match the pattern, in name order.
std::vector<std::string> Matching(const std::string& pattern) {
  std::vector<std::string> found;
  const std::string folder = FolderOf(pattern);
  if (folder.empty()) return found;
  std::error_code ec;
  // An error, such as a folder that is not there, ends the listing without a report; what was
  // found so far is kept.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // The root is left out of the prefix, or its entries would begin with "//" and miss the
    // pattern.
    const std::string path = (folder == "/" ? "" : folder) + "/" + it->path().filename().string();
    if (GlobMatch(pattern, path)) found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  return found;
}

constexpr std::string_view kUsbPrefix = "usb:";

// One to four hex digits.
bool ParseHexId(std::string_view text, std::uint16_t& id) {
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // Each digit shifts the value by four bits: "1f" is 1 * 16 + 15 = 31. Four digits at most keep
    // it within 16 bits.
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  id = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

bool IsUsbPattern(const std::string& pattern) { return pattern.rfind(kUsbPrefix, 0) == 0; }

bool ParseUsbPattern(const std::string& pattern, UsbIds& ids) {
  if (!IsUsbPattern(pattern)) return false;
  const std::string_view idsText = std::string_view(pattern).substr(kUsbPrefix.size());
  const auto colon = idsText.find(':');
  // The vendor ID is stored before the product ID is read, so ids may be half filled when this
  // returns false.
  return colon != std::string_view::npos && ParseHexId(idsText.substr(0, colon), ids.vendorId) &&
         ParseHexId(idsText.substr(colon + 1), ids.productId);
}

PortMatch::PortMatch(std::vector<std::string> patterns) {
  for (std::string& pattern : patterns) {
    UsbIds ids;
    if (!IsUsbPattern(pattern)) patterns_.push_back(std::move(pattern));
    else if (ParseUsbPattern(pattern, ids)) usb_.push_back(ids);
  }
}

std::vector<std::string> PortMatch::UsbPorts() const {
  std::vector<std::string> ports;
  // Without USB patterns the devices are not enumerated at all.
  if (usb_.empty()) return ports;
  for (const HidDeviceInfo& device : HidBackend().Enumerate()) {
    const bool named = std::any_of(usb_.begin(), usb_.end(), [&](const UsbIds& ids) {
      return ids.vendorId == device.vendorId && ids.productId == device.productId;
    });
    if (named) ports.push_back(std::string(kUsbPrefix) + device.path);
  }
  return ports;
}

bool GlobMatch(std::string_view pattern, std::string_view text) {
  // Iterative with one backtrack point: the last '*' and where its match ended so far.
  std::size_t p = 0, t = 0;
  std::size_t starP = std::string_view::npos, starT = 0;
  // Matching "a*c" against "abbc": the star first takes nothing, then 'c' fails against each 'b'
  // and the star grows by one each time, until 'c' meets the last character.
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
      continue;
    }
    // A '/' in the text does not get in here, which keeps '?' and sets, negated ones too, from
    // matching it.
    if (p < pattern.size() && text[t] != '/') {
      std::size_t used = 1;
      bool one = pattern[p] == '?';
      if (pattern[p] == '[') {
        one = BracketMatches(pattern.substr(p), text[t], used);
        // An unclosed bracket stands for itself and uses up one pattern character.
        if (used == 0) {
          one = text[t] == '[';
          used = 1;
        }
      } else if (!one) {
        one = pattern[p] == text[t];
      }
      if (one) {
        p += used;
        ++t;
        continue;
      }
    } else if (p < pattern.size() && pattern[p] == '/' && text[t] == '/') {
      ++p;
      ++t;
      continue;
    }
    // A '*' stretches over one more character, never over a '/'.
    if (starP == std::string_view::npos || text[starT] == '/') return false;
    // Tries again right after the star, which has now taken one more character of the text.
    p = starP + 1;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string PortMatch::Name(const std::string& port) const {
  // A USB port is known by its device's IDs, not by its path, so it has to be among the devices
  // present now.
  if (port.rfind(kUsbPrefix, 0) == 0) {
    const std::vector<std::string> usb = UsbPorts();
    return std::find(usb.begin(), usb.end(), port) != usb.end() ? port : std::string();
  }
  for (const std::string& pattern : patterns_)
    if (GlobMatch(pattern, port)) return port;
  // Resolved paths, not equivalent(): libstdc++ refuses to compare two device nodes.
  std::error_code ec;
  // Links are resolved on both sides, so a by-path link and the tty it points to compare equal. A
  // port that cannot be resolved, such as one already gone, has no name.
  const fs::path device = fs::canonical(port, ec);
  if (ec) return {};
  for (const std::string& pattern : patterns_) {
    for (const std::string& entry : Matching(pattern)) {
      const fs::path target = fs::canonical(entry, ec);
      if (!ec && target == device) return entry;
    }
  }
  return {};
}

std::vector<std::string> PortMatch::Present() const {
  std::set<std::string> seen;
  std::vector<std::string> present;
  // Overlapping patterns can list the same entry, hence the set. Each pattern's entries are sorted
  // on their own, so the joined list is sorted again.
  for (const std::string& pattern : patterns_)
    for (const std::string& entry : Matching(pattern))
      if (seen.insert(entry).second) present.push_back(entry);
  std::sort(present.begin(), present.end());
  return present;
}

}  // namespace quillon::provision
