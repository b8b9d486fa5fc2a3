#pragma once
// Where a ledger is: a file, or a PostgreSQL server named by a URI that may hold a password.
#include <string>

namespace quillon::ledger {

// postgresql://... or postgres://...
bool IsPostgresAddress(const std::string& where);

// The address as a message may show it: a URI's password, in its user part or among its
// parameters, left out.
std::string WithoutPassword(const std::string& where);

}  // namespace quillon::ledger
