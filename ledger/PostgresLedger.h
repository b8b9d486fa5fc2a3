#pragma once
// The ledger in a PostgreSQL database that the stations of a line share. A number is drawn
// with the numbers row locked, so stations drawing at once wait for each other's commit.
#include <memory>
#include <string>

#include "ledger/Ledger.h"

namespace quillon::ledger {

// `address`: a postgresql:// or postgres:// URI, as libpq reads it.
std::unique_ptr<Ledger> OpenPostgresLedger(const std::string& address);

}  // namespace quillon::ledger
