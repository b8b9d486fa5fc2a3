/*
 * Implements the ledger once for both databases, on top of SqlConnection and the words of its
 * dialect. Building the object migrates the schema, so the other methods can count on the tables.
 * Each public method takes the mutex, as all share one connection; the private helpers do not take
 * it and rely on the caller. Changes of several statements go through Write, which makes them one
 * transaction and may run them more than once.
 */
#include <algorithm>
#include <mutex>

#include "base/TextFormat.h"
#include "ledger/LedgerSchema.h"
#include "ledger/LedgerTexts.h"
#include "ledger/SqlConnection.h"

namespace quillon::ledger {
namespace {

// Conflicts come from other stations drawing at the same moment; each try waits its turn at
// the numbers row, so a few are plenty.
constexpr int kConflictTries = 20;

class SqlLedger : public Ledger {
 public:
  // A failed migration throws from here, so no ledger exists over a schema that is not up to date;
  // the connection is released with `db_`.
  explicit SqlLedger(std::unique_ptr<SqlConnection> db) : db_(std::move(db)) { Migrate(); }

  // Stores the batch and its files together, so a batch never appears with half its files. The
  // files' `seq` counts from 0 and keeps the caller's order.
  long long BeginBatch(const BatchStart& start) override {
    std::lock_guard<std::mutex> lock(mutex_);
    long long id = 0;
    Write([&] {
      auto batch = db_->Prepare(
          "INSERT INTO batches (station, plan_path, plan_sha256, tool_version, started) "
          "VALUES (?, ?, ?, ?, ?) RETURNING id");
      batch->Bind(1, start.station).Bind(2, start.planPath).Bind(3, start.planSha256).Bind(4, start.toolVersion);
      batch->Bind(5, UtcNow());
      if (!batch->Step()) throw LedgerError(FormatText(texts::kDatabaseErrorFormat, "no batch id"));
      id = batch->Int(0);
      // Reads the statement to its end before the next one starts. The insert is not repeated,
      // since the first Step already ran it; the id has to be read before this.
      batch->Run();
      for (std::size_t i = 0; i < start.files.size(); ++i) {
        const FileRecord& f = start.files[i];
        auto file = db_->Prepare("INSERT INTO batch_files (batch_id, seq, step, path, sha256) VALUES (?, ?, ?, ?, ?)");
        // The cast is needed: Bind takes long long or double, and a size_t or bool would fit both
        // equally well, which does not compile.
        file->Bind(1, id).Bind(2, static_cast<long long>(i)).Bind(3, f.step).Bind(4, f.path).Bind(5, f.sha256).Run();
      }
    });
    return id;
  }

  void EndBatch(long long batch) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto end = db_->Prepare("UPDATE batches SET ended = ? WHERE id = ?");
    end->Bind(1, UtcNow()).Bind(2, batch).Run();
  }

  // Ends in one of three ways: refused, with the number the printer already has; a known printer
  // started again under its old number; or a new row with a new number. `number` and `drawn` are
  // set afresh on each run of the work, so a repeated transaction carries nothing over.
  Drawn Draw(long long batch, const DrawRequest& r) override {
    std::lock_guard<std::mutex> lock(mutex_);
    long long number = 0;
    Drawn drawn;
    Write([&] {
      // Every draw holds the numbers row first: a draw, a retry or a pinned number on another
      // station waits until this one is committed, so none sees a number half given.
      auto next = db_->Prepare(std::string("SELECT next_number FROM numbers") + db_->Dialect().forUpdate);
      if (!next->Step()) throw LedgerError(texts::kNoNumberRow);
      const long long nextNumber = next->Int(0);
      next->Run();
      // Comes before Known, which would otherwise find the same identity and start the printer
      // again. Returning here commits a transaction that changed nothing.
      drawn = Refused(r);
      if (drawn.refused) return;
      number = Known(r);
      if (number) {
        // Moves the existing row to this batch, so the earlier batch no longer lists the printer.
        // The end time and the old steps go, as they belong to the previous run.
        auto again = db_->Prepare(
            "UPDATE printers SET batch_id = ?, station = ?, port = ?, pin_given = ?, state = ?, "
            "started = ?, ended = NULL WHERE number = ?");
        again->Bind(1, batch).Bind(2, r.station).Bind(3, r.port).Bind(4, static_cast<long long>(r.pinGiven));
        again->Bind(5, std::string(StateName(PrinterState::Running))).Bind(6, UtcNow()).Bind(7, number).Run();
        db_->Prepare("DELETE FROM steps WHERE number = ?")->Bind(1, number).Run();
        return;
      }
      // A pinned number is taken as it is; otherwise the counter counts, raised to `lowest` if
      // need be. With the counter at 5 and `lowest` 100, the printer gets 100.
      number = r.number > 0 ? r.number : std::max<long long>(nextNumber, r.lowest);
      // The counter never goes back: at 5, a pinned 9 moves it to 10, while a pinned 3 leaves it
      // at 5.
      db_->Prepare("UPDATE numbers SET next_number = ?")->Bind(1, std::max(nextNumber, number + 1)).Run();
      auto row = db_->Prepare(
          "INSERT INTO printers (number, batch_id, station, port, identity, pin_given, state, started) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
      row->Bind(1, number).Bind(2, batch).Bind(3, r.station).Bind(4, r.port).Bind(5, r.identity);
      row->Bind(6, static_cast<long long>(r.pinGiven)).Bind(7, std::string(StateName(PrinterState::Running)));
      row->Bind(8, UtcNow()).Run();
    });
    // A refusal already carries the existing printer's number, which must not be overwritten with
    // 0.
    if (!drawn.refused) drawn.number = static_cast<int>(number);
    return drawn;
  }

  // Batch 0 stands for the station's latest batch that still has a printer not 'ok'. Printers
  // still marked as running are included, since every state but 'ok' counts.
  std::vector<int> NotProvisioned(long long batch, const std::string& station) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (batch == 0) {
      auto last = db_->Prepare(
          "SELECT MAX(b.id) FROM batches b JOIN printers p ON p.batch_id = b.id "
          "WHERE b.station = ? AND p.state <> 'ok'");
      // MAX gives one row even when nothing matches, with NULL in it. PostgresStatement reads that
      // as 0, so `batch` stays 0.
      if (last->Bind(1, station).Step()) batch = last->Int(0);
    }
    std::vector<int> numbers;
    auto rows = db_->Prepare("SELECT number FROM printers WHERE batch_id = ? AND state <> 'ok' ORDER BY number");
    rows->Bind(1, batch);
    while (rows->Step()) numbers.push_back(static_cast<int>(rows->Int(0)));
    return numbers;
  }

  // All updates are stored or none. Steps are deleted and written anew, so recording a printer
  // again replaces its steps instead of clashing on the key (number, seq).
  void Record(const std::vector<PrinterUpdate>& updates) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Write([&] {
      for (const PrinterUpdate& u : updates) {
        const auto number = static_cast<long long>(u.number);
        auto row = db_->Prepare("UPDATE printers SET name = ?, state = ?, ended = ? WHERE number = ?");
        row->Bind(1, u.result.name).Bind(2, std::string(StateName(u.state)));
        // A running printer has no end time yet; Printers returns that NULL as an empty text.
        if (u.state == PrinterState::Running) row->BindNull(3);
        else row->Bind(3, UtcNow());
        row->Bind(4, number).Run();
        db_->Prepare("DELETE FROM steps WHERE number = ?")->Bind(1, number).Run();
        for (std::size_t i = 0; i < u.result.steps.size(); ++i) {
          const provision::StepResult& s = u.result.steps[i];
          auto step =
              db_->Prepare("INSERT INTO steps (number, seq, step, ok, seconds, message) VALUES (?, ?, ?, ?, ?, ?)");
          step->Bind(1, number).Bind(2, static_cast<long long>(i)).Bind(3, s.step);
          step->Bind(4, static_cast<long long>(s.ok)).Bind(5, s.seconds).Bind(6, s.message).Run();
        }
      }
    });
  }

  std::vector<PrinterRecord> Printers(const PrinterFilter& filter) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // "WHERE 1 = 1" lets each filter add its own " AND ...", in any combination. Only numbers are
    // written into the statement, none of the caller's text.
    std::string sql =
        "SELECT p.number, p.batch_id, p.station, p.port, p.identity, p.name, p.pin_given, p.state, p.started, "
        "COALESCE(p.ended, ''), b.plan_path, b.plan_sha256, b.tool_version FROM printers p "
        "JOIN batches b ON b.id = p.batch_id WHERE 1 = 1";
    if (filter.batch) sql += " AND p.batch_id = " + std::to_string(*filter.batch);
    if (filter.number) sql += " AND p.number = " + std::to_string(*filter.number);
    if (filter.failedOnly) sql += " AND p.state <> 'ok'";
    sql += " ORDER BY p.number";
    std::vector<PrinterRecord> printers;
    auto rows = db_->Prepare(sql);
    while (rows->Step()) {
      PrinterRecord p;
      p.number = static_cast<int>(rows->Int(0));
      p.batch = rows->Int(1);
      p.station = rows->Text(2);
      p.port = rows->Text(3);
      p.identity = rows->Text(4);
      p.name = rows->Text(5);
      p.pinGiven = rows->Int(6) != 0;
      p.state = rows->Text(7);
      p.started = rows->Text(8);
      p.ended = rows->Text(9);
      p.planPath = rows->Text(10);
      p.planSha256 = rows->Text(11);
      p.toolVersion = rows->Text(12);
      printers.push_back(std::move(p));
    }
    // Steps and files are read after the main query has run to its end. Files belong to the batch,
    // so printers of one batch all get the same list.
    for (PrinterRecord& p : printers) {
      auto steps = db_->Prepare("SELECT step, ok, seconds, message FROM steps WHERE number = ? ORDER BY seq");
      steps->Bind(1, static_cast<long long>(p.number));
      while (steps->Step()) p.steps.push_back({steps->Text(0), steps->Int(1) != 0, steps->Real(2), steps->Text(3)});
      auto files = db_->Prepare("SELECT step, path, sha256 FROM batch_files WHERE batch_id = ? ORDER BY seq");
      files->Bind(1, p.batch);
      while (files->Step()) p.files.push_back({files->Text(0), files->Text(1), files->Text(2)});
    }
    return printers;
  }

 private:
  // The number of the printer asked for (a retry, a pinned number) or known by its identity,
  // when the ledger has it; else 0.
  long long Known(const DrawRequest& r) {
    // A given number decides alone: if the ledger lacks it, the answer is 0 even when the identity
    // is known under another number.
    if (r.number > 0) {
      auto known = db_->Prepare("SELECT number FROM printers WHERE number = ?");
      return known->Bind(1, static_cast<long long>(r.number)).Step() ? r.number : 0;
    }
    if (r.identity.empty()) return 0;
    auto known = db_->Prepare("SELECT number FROM printers WHERE identity = ? ORDER BY number LIMIT 1");
    return known->Bind(1, r.identity).Step() ? known->Int(0) : 0;
  }

  // The printer the ledger has under the request's identity, when the plan refuses such a
  // printer and the request is not for its own number.
  Drawn Refused(const DrawRequest& r) {
    if (!r.refuseKnown || r.identity.empty()) return {};
    auto known = db_->Prepare("SELECT number, name FROM printers WHERE identity = ? ORDER BY number LIMIT 1");
    // A request for the number found is a retry of the same printer and passes. With identity X
    // stored as 7, a request for 7 goes on, while one for 8 or without a number is refused.
    if (!known->Bind(1, r.identity).Step() || known->Int(0) == r.number) return {};
    return {static_cast<int>(known->Int(0)), true, known->Text(1)};
  }

  // `work` in one write transaction, committed when it returns and rolled back when it throws;
  // run again from the start when the database gave it up for another transaction's sake.
  template <typename Work>
  void Write(Work work) {
    for (int tries = 1;; ++tries) {
      try {
        db_->Exec(db_->Dialect().beginWrite);
        work();
        // Inside the try, so a conflict reported only at the commit is also run again.
        db_->Exec("COMMIT");
        return;
      } catch (const LedgerConflict&) {
        // The failed transaction has to end before the next round can begin one. After the last
        // try the conflict itself goes to the caller.
        RollBack();
        if (tries == kConflictTries) throw;
      } catch (...) {
        RollBack();
        throw;
      }
    }
  }

  void RollBack() noexcept {
    try {
      db_->Exec("ROLLBACK");
    } catch (const LedgerError&) {
      // Nothing was begun, or the connection is gone: there is nothing to undo.
    }
  }

  void Migrate() {
    Write([&] {
      // Must come before the version is read: a station that waited here then sees the other's
      // finished migration and skips it. An empty text means the dialect needs no such lock.
      if (*db_->Dialect().migrationLock) db_->Exec(db_->Dialect().migrationLock);
      db_->Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      // A fresh database has no rows and counts as version 0. Each migration adds a row, so the
      // highest one is the current version.
      auto current = db_->Prepare("SELECT COALESCE(MAX(version), 0) FROM schema_version");
      current->Step();
      const long long at = current->Int(0);
      current->Run();
      const int newest = Migrations().back().version;
      // Stops before anything of a newer schema is touched: with 2 found and 1 the newest known,
      // it throws and Write rolls back.
      if (at > newest) throw LedgerError(FormatText(texts::kLedgerTooNewFormat, db_->Shown().c_str(), at, newest));
      for (const Migration& m : Migrations()) {
        if (m.version <= at) continue;
        for (const std::string& s : m.statements) db_->Exec(ForBackend(s, db_->Dialect().autoId));
        db_->Prepare("INSERT INTO schema_version (version) VALUES (?)")
            ->Bind(1, static_cast<long long>(m.version))
            .Run();
      }
    });
  }

  std::unique_ptr<SqlConnection> db_;
  std::mutex mutex_;
};

}  // namespace

// Takes over the connection and migrates at once, so database errors can already come from this
// call.
std::unique_ptr<Ledger> MakeSqlLedger(std::unique_ptr<SqlConnection> connection) {
  return std::make_unique<SqlLedger>(std::move(connection));
}

}  // namespace quillon::ledger
