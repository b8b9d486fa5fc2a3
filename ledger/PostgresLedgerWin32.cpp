#include "base/TextFormat.h"
#include "ledger/LedgerAddress.h"
#include "ledger/LedgerTexts.h"
#include "ledger/PostgresLedger.h"

namespace quillon::ledger {

// libpq is not built for Windows: a line's stations there share no database.
std::unique_ptr<Ledger> OpenPostgresLedger(const std::string& address) {
  throw LedgerUnsupported(FormatText(texts::kNoPostgresFormat, WithoutPassword(address).c_str()));
}

}  // namespace quillon::ledger
