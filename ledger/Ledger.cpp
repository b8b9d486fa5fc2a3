/*
 * Holds the parts of the ledger that are the same for either database, and picks the backend from
 * the form of the address.
 */
#include "ledger/Ledger.h"

#include <chrono>
#include <filesystem>

#include "base/FileNames.h"
#include "base/PlatformPaths.h"
#include "base/UtcTime.h"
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
  // Reached only by a value outside the enum; with no default case, compilers can warn about a
  // state left out.
  return "?";
}

std::unique_ptr<Ledger> OpenLedger(const std::string& where) {
  return IsPostgresAddress(where) ? OpenPostgresLedger(where) : OpenSqliteLedger(where);
}

std::string DefaultLedgerPath() {
  const std::filesystem::path data = UserDataDir();
  // Throws rather than build a path from an empty folder, which would be relative to the working
  // directory.
  if (data.empty()) throw LedgerError(texts::kNoHomeForLedger);
  return Utf8FromPath(data / "quillon" / "ledger.db");
}

std::string UtcNow() { return UtcTimeInSeconds(std::chrono::system_clock::now()); }

}  // namespace quillon::ledger
