#pragma once
// What the ledger needs of a database, so that one body of SQL serves SQLite and PostgreSQL:
// statements with `?` parameters, and the few words in which their dialects differ.
#include <memory>
#include <string>

#include "ledger/Ledger.h"

namespace quillon::ledger {

// The database gave up on a transaction for another's sake (a deadlock, a serialization
// failure): running it again from the start is the cure.
class LedgerConflict : public LedgerError {
 public:
  using LedgerError::LedgerError;
};

class SqlStatement {
 public:
  virtual ~SqlStatement() = default;
  // Parameters count from 1, as `?` appear in the text.
  virtual SqlStatement& Bind(int at, long long value) = 0;
  virtual SqlStatement& Bind(int at, double value) = 0;
  virtual SqlStatement& Bind(int at, const std::string& value) = 0;
  virtual SqlStatement& BindNull(int at) = 0;
  // Runs the statement on the first call; true while there is a row to read.
  virtual bool Step() = 0;
  void Run() {
    while (Step()) {
    }
  }
  virtual long long Int(int column) const = 0;
  virtual double Real(int column) const = 0;
  virtual std::string Text(int column) const = 0;  // empty for NULL
};

struct SqlDialect {
  const char* autoId;         // a column type: an auto-numbered primary key
  const char* beginWrite;     // starts a transaction that will write
  const char* forUpdate;      // ends a SELECT whose rows the transaction goes on to change
  const char* migrationLock;  // keeps other connections out of a migration; "" when beginWrite does
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  virtual std::unique_ptr<SqlStatement> Prepare(const std::string& sql) = 0;
  virtual void Exec(const std::string& sql) = 0;
  virtual const SqlDialect& Dialect() const = 0;
  // The database as a message may name it (never with a password).
  virtual const std::string& Shown() const = 0;
};

// The ledger over an open connection: migrates it to the newest schema. Throws LedgerError.
std::unique_ptr<Ledger> MakeSqlLedger(std::unique_ptr<SqlConnection> connection);

}  // namespace quillon::ledger
