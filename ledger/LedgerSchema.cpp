/*
 * Holds the SQL that builds the ledger's tables and fits it to a database. SqlLedger::Migrate
 * walks the list, passes each statement through ForBackend and runs those above the version it
 * finds.
 */
#include "ledger/LedgerSchema.h"

namespace quillon::ledger {

// Built on the first call and shared from then on. Versions must rise along the list, because
// Migrate takes the last entry as the newest. A database that has recorded version 1 skips that
// entry, so a change to its statements would not reach it; a schema change needs a new entry.
const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> migrations{
      {1,
       {
           "CREATE TABLE batches (id {ID}, station TEXT NOT NULL, plan_path TEXT NOT NULL, "
           "plan_sha256 TEXT NOT NULL, tool_version TEXT NOT NULL, started TEXT NOT NULL, ended TEXT)",
           "CREATE TABLE batch_files (batch_id BIGINT NOT NULL REFERENCES batches(id), seq INTEGER NOT NULL, "
           "step TEXT NOT NULL, path TEXT NOT NULL, sha256 TEXT NOT NULL, PRIMARY KEY (batch_id, seq))",
           // The next number never drawn; a number once drawn is never given again.
           "CREATE TABLE numbers (next_number INTEGER NOT NULL)",
           "INSERT INTO numbers (next_number) VALUES (1)",
           "CREATE TABLE printers (number INTEGER PRIMARY KEY, batch_id BIGINT NOT NULL REFERENCES batches(id), "
           "station TEXT NOT NULL, port TEXT NOT NULL, identity TEXT NOT NULL DEFAULT '', "
           "name TEXT NOT NULL DEFAULT '', pin_given INTEGER NOT NULL DEFAULT 0, state TEXT NOT NULL, "
           "started TEXT NOT NULL, ended TEXT)",
           "CREATE INDEX printers_identity ON printers (identity)",
           "CREATE INDEX printers_batch ON printers (batch_id)",
           "CREATE TABLE steps (number INTEGER NOT NULL REFERENCES printers(number), seq INTEGER NOT NULL, "
           "step TEXT NOT NULL, ok INTEGER NOT NULL, seconds DOUBLE PRECISION NOT NULL, message TEXT NOT NULL, "
           "PRIMARY KEY (number, seq))",
       }},
  };
  return migrations;
}

// With "BIGSERIAL PRIMARY KEY", "id {ID}" becomes "id BIGSERIAL PRIMARY KEY". The search goes on
// behind the inserted text, so that text is not searched again.
std::string ForBackend(const std::string& statement, const std::string& idType) {
  std::string out = statement;
  for (auto at = out.find("{ID}"); at != std::string::npos; at = out.find("{ID}", at + idType.size()))
    out.replace(at, 4, idType);
  return out;
}

}  // namespace quillon::ledger
