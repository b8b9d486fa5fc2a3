#pragma once
// The ledger in one SQLite file: a station's own. Several processes may share the file; a
// number is drawn under SQLite's write lock, and a process that finds it taken waits.
#include <memory>
#include <string>

#include "ledger/Ledger.h"

namespace quillon::ledger {

std::unique_ptr<Ledger> OpenSqliteLedger(const std::string& path);

}  // namespace quillon::ledger
