#pragma once
// The ledger's tables, built up by numbered migrations: a database at version N gets the
// migrations above N, in order, in one transaction.
#include <string>
#include <vector>

namespace quillon::ledger {

struct Migration {
  int version;
  std::vector<std::string> statements;  // "{ID}" stands for the backend's auto-numbered key
};

const std::vector<Migration>& Migrations();

// A statement with the backend's words put in.
std::string ForBackend(const std::string& statement, const std::string& idType);

}  // namespace quillon::ledger
