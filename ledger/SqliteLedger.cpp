#include "ledger/SqliteLedger.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/TextFormat.h"
#include "ledger/LedgerSchema.h"
#include "ledger/LedgerTexts.h"

namespace quillon::ledger {
namespace {

// How long a process waits for another's transaction on the same file.
constexpr int kBusyWaitMs = 30000;

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) Throw();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int at, long long value) {
    Check(sqlite3_bind_int64(stmt_, at, value));
    return *this;
  }
  Statement& BindNull(int at) {
    Check(sqlite3_bind_null(stmt_, at));
    return *this;
  }
  Statement& Bind(int at, double value) {
    Check(sqlite3_bind_double(stmt_, at, value));
    return *this;
  }
  Statement& Bind(int at, const std::string& value) {
    Check(sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row to read.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Throw();
    return false;
  }
  void Run() {
    while (Step()) {
    }
  }
  long long Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  double Real(int column) const { return sqlite3_column_double(stmt_, column); }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

 private:
  void Check(int rc) const {
    if (rc != SQLITE_OK) Throw();
  }
  [[noreturn]] void Throw() const { throw LedgerError(FormatText(texts::kDatabaseErrorFormat, sqlite3_errmsg(db_))); }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteLedger : public Ledger {
 public:
  explicit SqliteLedger(const std::string& path) : path_(path) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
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
      Migrate();
    } catch (...) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw;
    }
  }
  ~SqliteLedger() override { sqlite3_close(db_); }

  long long BeginBatch(const BatchStart& start) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Transaction t(*this);
    Statement batch(db_,
                    "INSERT INTO batches (station, plan_path, plan_sha256, tool_version, started) "
                    "VALUES (?, ?, ?, ?, ?)");
    batch.Bind(1, start.station).Bind(2, start.planPath).Bind(3, start.planSha256).Bind(4, start.toolVersion);
    batch.Bind(5, UtcNow()).Run();
    const long long id = sqlite3_last_insert_rowid(db_);
    for (std::size_t i = 0; i < start.files.size(); ++i) {
      const FileRecord& f = start.files[i];
      Statement file(db_, "INSERT INTO batch_files (batch_id, seq, step, path, sha256) VALUES (?, ?, ?, ?, ?)");
      file.Bind(1, id).Bind(2, static_cast<long long>(i)).Bind(3, f.step).Bind(4, f.path).Bind(5, f.sha256).Run();
    }
    t.Commit();
    return id;
  }

  void EndBatch(long long batch) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement end(db_, "UPDATE batches SET ended = ? WHERE id = ?");
    end.Bind(1, UtcNow()).Bind(2, batch).Run();
  }

  int DrawNumber(long long batch, const DrawRequest& r) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Transaction t(*this);
    long long number = 0;
    if (r.number > 0) {
      Statement known(db_, "SELECT number FROM printers WHERE number = ?");
      if (known.Bind(1, static_cast<long long>(r.number)).Step()) number = r.number;
    } else if (!r.identity.empty()) {
      Statement known(db_, "SELECT number FROM printers WHERE identity = ? ORDER BY number LIMIT 1");
      if (known.Bind(1, r.identity).Step()) number = known.Int(0);
    }
    if (number) {
      Statement again(db_,
                      "UPDATE printers SET batch_id = ?, station = ?, port = ?, pin_given = ?, state = ?, "
                      "started = ?, ended = NULL WHERE number = ?");
      again.Bind(1, batch).Bind(2, r.station).Bind(3, r.port).Bind(4, static_cast<long long>(r.pinGiven));
      again.Bind(5, std::string(StateName(PrinterState::Running))).Bind(6, UtcNow()).Bind(7, number).Run();
      Statement forget(db_, "DELETE FROM steps WHERE number = ?");
      forget.Bind(1, number).Run();
    } else {
      Statement next(db_, "SELECT next_number FROM numbers");
      if (!next.Step()) throw LedgerError(texts::kNoNumberRow);
      number = r.number > 0 ? r.number : std::max<long long>(next.Int(0), r.lowest);
      Statement advance(db_, "UPDATE numbers SET next_number = ?");
      advance.Bind(1, std::max(next.Int(0), number + 1)).Run();
      Statement row(db_,
                    "INSERT INTO printers (number, batch_id, station, port, identity, pin_given, state, started) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
      row.Bind(1, number).Bind(2, batch).Bind(3, r.station).Bind(4, r.port).Bind(5, r.identity);
      row.Bind(6, static_cast<long long>(r.pinGiven)).Bind(7, std::string(StateName(PrinterState::Running)));
      row.Bind(8, UtcNow()).Run();
    }
    t.Commit();
    return static_cast<int>(number);
  }

  std::vector<int> NotProvisioned(long long batch, const std::string& station) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (batch == 0) {
      Statement last(db_,
                     "SELECT MAX(b.id) FROM batches b JOIN printers p ON p.batch_id = b.id "
                     "WHERE b.station = ? AND p.state <> 'ok'");
      if (last.Bind(1, station).Step()) batch = last.Int(0);
    }
    std::vector<int> numbers;
    Statement rows(db_, "SELECT number FROM printers WHERE batch_id = ? AND state <> 'ok' ORDER BY number");
    rows.Bind(1, batch);
    while (rows.Step()) numbers.push_back(static_cast<int>(rows.Int(0)));
    return numbers;
  }

  void Record(const std::vector<PrinterUpdate>& updates) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Transaction t(*this);
    for (const PrinterUpdate& u : updates) {
      const auto number = static_cast<long long>(u.number);
      Statement row(db_, "UPDATE printers SET name = ?, state = ?, ended = ? WHERE number = ?");
      row.Bind(1, u.result.name).Bind(2, std::string(StateName(u.state)));
      if (u.state == PrinterState::Running) row.BindNull(3);
      else row.Bind(3, UtcNow());
      row.Bind(4, number).Run();
      Statement forget(db_, "DELETE FROM steps WHERE number = ?");
      forget.Bind(1, number).Run();
      for (std::size_t i = 0; i < u.result.steps.size(); ++i) {
        const provision::StepResult& s = u.result.steps[i];
        Statement step(db_, "INSERT INTO steps (number, seq, step, ok, seconds, message) VALUES (?, ?, ?, ?, ?, ?)");
        step.Bind(1, number).Bind(2, static_cast<long long>(i)).Bind(3, s.step);
        step.Bind(4, static_cast<long long>(s.ok)).Bind(5, s.seconds).Bind(6, s.message).Run();
      }
    }
    t.Commit();
  }

  std::vector<PrinterRecord> Printers(const PrinterFilter& filter) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string sql =
        "SELECT p.number, p.batch_id, p.station, p.port, p.identity, p.name, p.pin_given, p.state, p.started, "
        "COALESCE(p.ended, ''), b.plan_path, b.plan_sha256, b.tool_version FROM printers p "
        "JOIN batches b ON b.id = p.batch_id WHERE 1 = 1";
    if (filter.batch) sql += " AND p.batch_id = " + std::to_string(*filter.batch);
    if (filter.number) sql += " AND p.number = " + std::to_string(*filter.number);
    if (filter.failedOnly) sql += " AND p.state <> 'ok'";
    sql += " ORDER BY p.number";
    std::vector<PrinterRecord> printers;
    Statement rows(db_, sql);
    while (rows.Step()) {
      PrinterRecord p;
      p.number = static_cast<int>(rows.Int(0));
      p.batch = rows.Int(1);
      p.station = rows.Text(2);
      p.port = rows.Text(3);
      p.identity = rows.Text(4);
      p.name = rows.Text(5);
      p.pinGiven = rows.Int(6) != 0;
      p.state = rows.Text(7);
      p.started = rows.Text(8);
      p.ended = rows.Text(9);
      p.planPath = rows.Text(10);
      p.planSha256 = rows.Text(11);
      p.toolVersion = rows.Text(12);
      printers.push_back(std::move(p));
    }
    for (PrinterRecord& p : printers) {
      Statement steps(db_, "SELECT step, ok, seconds, message FROM steps WHERE number = ? ORDER BY seq");
      steps.Bind(1, static_cast<long long>(p.number));
      while (steps.Step()) p.steps.push_back({steps.Text(0), steps.Int(1) != 0, steps.Real(2), steps.Text(3)});
      Statement files(db_, "SELECT step, path, sha256 FROM batch_files WHERE batch_id = ? ORDER BY seq");
      files.Bind(1, p.batch);
      while (files.Step()) p.files.push_back({files.Text(0), files.Text(1), files.Text(2)});
    }
    return printers;
  }

 private:
  // Taken at its start with the write lock, so that what it reads cannot change under it.
  class Transaction {
   public:
    explicit Transaction(SqliteLedger& ledger) : ledger_(ledger) { ledger_.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
      if (!done_) sqlite3_exec(ledger_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
      ledger_.Exec("COMMIT");
      done_ = true;
    }

   private:
    SqliteLedger& ledger_;
    bool done_ = false;
  };

  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string why = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw LedgerError(FormatText(texts::kDatabaseErrorFormat, why.c_str()));
    }
  }

  // Switching the journal needs the file to itself, and SQLite answers "locked" at once
  // instead of calling the busy handler while another process opens the same new file.
  void SwitchToWal() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyWaitMs);
    while (sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_BUSY &&
           std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Exec("PRAGMA journal_mode=WAL");
  }

  void Migrate() {
    Transaction t(*this);
    Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    Statement current(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
    current.Step();
    const long long at = current.Int(0);
    const int newest = Migrations().back().version;
    if (at > newest) throw LedgerError(FormatText(texts::kLedgerTooNewFormat, path_.c_str(), at, newest));
    for (const Migration& m : Migrations()) {
      if (m.version <= at) continue;
      for (const std::string& s : m.statements) Exec(ForBackend(s, "INTEGER PRIMARY KEY AUTOINCREMENT"));
      Statement done(db_, "INSERT INTO schema_version (version) VALUES (?)");
      done.Bind(1, static_cast<long long>(m.version)).Run();
    }
    t.Commit();
  }

  const std::string path_;
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Ledger> OpenSqliteLedger(const std::string& path) { return std::make_unique<SqliteLedger>(path); }

}  // namespace quillon::ledger
