#include "ledger/Ledger.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include "base/FileNames.h"
#include "base/PlatformPaths.h"
#include "ledger/LedgerAddress.h"
#include "ledger/LedgerTexts.h"
#include "ledger/PostgresLedger.h"
#include "ledger/SqliteLedger.h"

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
  const std::filesystem::path data = UserDataDir();
  if (data.empty()) throw LedgerError(texts::kNoHomeForLedger);
  return Utf8FromPath(data / "quillon" / "ledger.db");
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
