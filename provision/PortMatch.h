#pragma once
// Which ports a watch takes: those whose path matches one of its patterns (--match), or that
// a name matching one points to, as the links of /dev/serial/by-path/ point to their ttys.
// A bench of fixed adapters is named by such links, whatever number the kernel gives a tty.
#include <string>
#include <string_view>
#include <vector>

namespace quillon::provision {

// Shell-style matching of the whole text: * and ? never match a '/', [abc], [a-z] and [!a]
// match one character of a set.
bool GlobMatch(std::string_view pattern, std::string_view text);

class PortMatch {
 public:
  explicit PortMatch(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {}

  // True when there are patterns: without any, every port is taken under its own name.
  bool Filters() const { return !patterns_.empty(); }
  // The name the port is taken under: the port itself when it matches, else the first (in
  // name order) matching entry of a pattern's folder that is the same device; empty when it
  // is not matched.
  std::string Name(const std::string& port) const;
  // The entries of the patterns' folders that match now, in name order, each once.
  std::vector<std::string> Present() const;

 private:
  std::vector<std::string> patterns_;
};

}  // namespace quillon::provision
