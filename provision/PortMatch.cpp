#include "provision/PortMatch.h"

#include <algorithm>
#include <filesystem>
#include <set>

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
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = (folder == "/" ? "" : folder) + "/" + it->path().filename().string();
    if (GlobMatch(pattern, path)) found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view text) {
  // Iterative with one backtrack point: the last '*' and where its match ended so far.
  std::size_t p = 0, t = 0;
  std::size_t starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
      continue;
    }
    if (p < pattern.size() && text[t] != '/') {
      std::size_t used = 1;
      bool one = pattern[p] == '?';
      if (pattern[p] == '[') {
        one = BracketMatches(pattern.substr(p), text[t], used);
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
    p = starP + 1;
    t = ++starT;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string PortMatch::Name(const std::string& port) const {
  for (const std::string& pattern : patterns_)
    if (GlobMatch(pattern, port)) return port;
  // Resolved paths, not equivalent(): libstdc++ refuses to compare two device nodes.
  std::error_code ec;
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
  for (const std::string& pattern : patterns_)
    for (const std::string& entry : Matching(pattern))
      if (seen.insert(entry).second) present.push_back(entry);
  std::sort(present.begin(), present.end());
  return present;
}

}  // namespace quillon::provision
