#include "ledger/Ledger.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "ledger/LedgerAddress.h"
#include "ledger/LedgerTexts.h"
#include "ledger/PostgresLedger.h"
#include "ledger/SqliteLedger.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quillon::ledger {

const char* StateName(PrinterState state) {
  switch (state) {
    case PrinterState::Running: return "running";
    case PrinterState::Ok: return "ok";
    case PrinterState::Failed: return "failed";
    case PrinterState::Unfinished: return "unfinished";
  }
  return "?";
}

std::unique_ptr<Ledger> OpenLedger(const std::string& where) {
  return IsPostgresAddress(where) ? OpenPostgresLedger(where) : OpenSqliteLedger(where);
}

std::string DefaultLedgerPath() {
  std::filesystem::path data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) data = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) data = std::filesystem::path(home) / ".local/share";
  else throw LedgerError(texts::kNoHomeForLedger);
  return (data / "quillon" / "ledger.db").string();
}

std::string StationName() {
#ifdef _WIN32
  const char* name = std::getenv("COMPUTERNAME");
  return name ? name : "";
#else
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
#endif
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace quillon::ledger
