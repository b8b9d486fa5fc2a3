/*
 * Recognises a PostgreSQL URI by its scheme and rebuilds it without its password, first in the
 * user part, then among the parameters. Any other address comes back unchanged.
 */
#include "ledger/LedgerAddress.h"

#include <cctype>

namespace quillon::ledger {
namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Compares the name before '=' in lower case, so "PassWord=x" counts too; a parameter without '='
// is all name.
bool IsPasswordParameter(const std::string& parameter) {
  const std::string key = parameter.substr(0, parameter.find('='));
  std::string lower;
  for (char c : key) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "password";
}

}  // namespace

bool IsPostgresAddress(const std::string& where) {
  return StartsWith(where, "postgresql://") || StartsWith(where, "postgres://");
}

std::string WithoutPassword(const std::string& where) {
  if (!IsPostgresAddress(where)) return where;
  std::string out = where;
  // libpq reads the user part up to the first '@' before any '/', the password after its ':'.
  const std::size_t authority = out.find("://") + 3;
  const std::size_t end = out.find_first_of("@/", authority);
  if (end != std::string::npos && out[end] == '@') {
    const std::size_t colon = out.find(':', authority);
    // Cuts from the colon up to the '@', so "u:p@h" becomes "u@h". Without a colon, npos is not
    // below `end` and nothing is cut.
    if (colon < end) out.erase(colon, end - colon);
  }
  const std::size_t query = out.find('?', authority);
  if (query == std::string::npos) return out;
  // The parameters that stay are joined afresh, so no stray separator is left: "?password=x&a=b"
  // becomes "?a=b", and "?password=x" alone vanishes with its '?'.
  std::string kept;
  for (std::size_t at = query + 1; at <= out.size();) {
    std::size_t next = out.find('&', at);
    if (next == std::string::npos) next = out.size();
    const std::string parameter = out.substr(at, next - at);
    if (!parameter.empty() && !IsPasswordParameter(parameter)) kept += (kept.empty() ? "" : "&") + parameter;
    at = next + 1;
  }
  return out.substr(0, query) + (kept.empty() ? "" : "?" + kept);
}

}  // namespace quillon::ledger
