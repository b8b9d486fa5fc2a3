#include "ledger/SqliteLedger.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/FileNames.h"
#include "base/TextFormat.h"
#include "ledger/LedgerTexts.h"
#include "ledger/SqlConnection.h"

namespace quillon::ledger {
namespace {

// How long a process waits for another's transaction on the same file.
constexpr int kBusyWaitMs = 30000;

// The write lock is taken when the transaction begins, so what it reads cannot change under
// it: no row lock is needed on top.
constexpr SqlDialect kSqlite{"INTEGER PRIMARY KEY AUTOINCREMENT", "BEGIN IMMEDIATE", "", ""};

[[noreturn]] void ThrowFrom(sqlite3* db) {
  throw LedgerError(FormatText(texts::kDatabaseErrorFormat, sqlite3_errmsg(db)));
}

class SqliteStatement : public SqlStatement {
 public:
  SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) ThrowFrom(db_);
  }
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqlStatement& Bind(int at, long long value) override { return Check(sqlite3_bind_int64(stmt_, at, value)); }
  SqlStatement& Bind(int at, double value) override { return Check(sqlite3_bind_double(stmt_, at, value)); }
  SqlStatement& Bind(int at, const std::string& value) override {
    return Check(sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
  }
  SqlStatement& BindNull(int at) override { return Check(sqlite3_bind_null(stmt_, at)); }
  bool Step() override {
    // Stepping a finished statement would run it again.
    if (done_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) ThrowFrom(db_);
    done_ = true;
    return false;
  }
  long long Int(int column) const override { return sqlite3_column_int64(stmt_, column); }
  double Real(int column) const override { return sqlite3_column_double(stmt_, column); }
  std::string Text(int column) const override {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

 private:
  SqlStatement& Check(int rc) {
    if (rc != SQLITE_OK) ThrowFrom(db_);
    return *this;
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool done_ = false;
};

class SqliteConnection : public SqlConnection {
 public:
  explicit SqliteConnection(const std::string& path) : path_(path) {
    std::error_code ec;
    const std::filesystem::path folder = PathFromUtf8(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw LedgerError(FormatText(texts::kLedgerNotOpenedFormat, path.c_str(), why.c_str()));
    }
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    // A constructor that throws runs no destructor: the connection is closed here.
    try {
      // Readers do not stop a writer, and a station's runs may share the file.
      SwitchToWal();
      Exec("PRAGMA foreign_keys=ON");
    } catch (...) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw;
    }
  }
  ~SqliteConnection() override { sqlite3_close(db_); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  std::unique_ptr<SqlStatement> Prepare(const std::string& sql) override {
    return std::make_unique<SqliteStatement>(db_, sql);
  }
  void Exec(const std::string& sql) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string why = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw LedgerError(FormatText(texts::kDatabaseErrorFormat, why.c_str()));
    }
  }
  const SqlDialect& Dialect() const override { return kSqlite; }
  const std::string& Shown() const override { return path_; }

 private:
  // Switching the journal needs the file to itself, and SQLite answers "locked" at once
  // instead of calling the busy handler while another process opens the same new file.
  void SwitchToWal() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyWaitMs);
    while (sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_BUSY &&
           std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Exec("PRAGMA journal_mode=WAL");
  }

  const std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Ledger> OpenSqliteLedger(const std::string& path) {
  return MakeSqlLedger(std::make_unique<SqliteConnection>(path));
}

}  // namespace quillon::ledger
