#include "ledger/PostgresLedger.h"

#include <charconv>
#include <optional>
#include <vector>

#include "base/TextFormat.h"
#include "ledger/LedgerAddress.h"
#include "ledger/LedgerTexts.h"
#include "ledger/LibPq.h"
#include "ledger/SqlConnection.h"

namespace quillon::ledger {
namespace {

// One key for the whole ledger: migrations of several stations starting at once take turns.
constexpr SqlDialect kPostgres{"BIGSERIAL PRIMARY KEY", "BEGIN", " FOR UPDATE",
                               "SELECT pg_advisory_xact_lock(7395246120)"};

// A server that does not answer is given up after this long, unless the address says otherwise.
constexpr const char* kConnectTimeoutSeconds = "10";

std::string Trimmed(const char* text) {
  std::string out = text ? text : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Our statements use `?`; PostgreSQL numbers its parameters. No statement of ours has a `?`
// inside a quoted text.
std::string NumberedParameters(const std::string& sql) {
  std::string out;
  int n = 0;
  for (char c : sql) {
    if (c == '?') out += "$" + std::to_string(++n);
    else out += c;
  }
  return out;
}

// Deadlocks and serialization failures: the transaction may simply be run again.
bool IsConflict(const PGresult* result) {
  const char* state = Pq().resultErrorField(result, PG_DIAG_SQLSTATE);
  return state && (std::string(state) == "40001" || std::string(state) == "40P01");
}

struct ResultDeleter {
  void operator()(PGresult* result) const { Pq().clear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A result that is not what a statement gives when it succeeds becomes a LedgerError.
Result Checked(PGconn* db, PGresult* raw) {
  Result result(raw);
  const ExecStatusType status = result ? Pq().resultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  const std::string why = Trimmed(result ? Pq().resultErrorMessage(result.get()) : Pq().errorMessage(db));
  const std::string message = FormatText(texts::kDatabaseErrorFormat, why.c_str());
  if (result && IsConflict(result.get())) throw LedgerConflict(message);
  throw LedgerError(message);
}

template <typename Number>
Number Parsed(const char* text) {
  Number value{};
  std::from_chars(text, text + std::char_traits<char>::length(text), value);
  return value;
}

// Values go to the server as text, numbers in the C locale whatever the user's.
class PostgresStatement : public SqlStatement {
 public:
  PostgresStatement(PGconn* db, const std::string& sql) : db_(db), sql_(NumberedParameters(sql)) {}

  SqlStatement& Bind(int at, long long value) override { return Set(at, std::to_string(value)); }
  SqlStatement& Bind(int at, double value) override {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return Set(at, std::string(text, end));
  }
  SqlStatement& Bind(int at, const std::string& value) override { return Set(at, value); }
  SqlStatement& BindNull(int at) override {
    Slot(at).reset();
    return *this;
  }
  bool Step() override {
    if (!result_) {
      std::vector<const char*> values;
      for (const auto& p : parameters_) values.push_back(p ? p->c_str() : nullptr);
      result_ = Checked(db_, Pq().execParams(db_, sql_.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                             nullptr, nullptr, 0));
    }
    return ++row_ < Pq().ntuples(result_.get());
  }
  long long Int(int column) const override { return Parsed<long long>(Value(column)); }
  double Real(int column) const override { return Parsed<double>(Value(column)); }
  std::string Text(int column) const override { return Value(column); }

 private:
  std::optional<std::string>& Slot(int at) {
    if (parameters_.size() < static_cast<std::size_t>(at)) parameters_.resize(static_cast<std::size_t>(at));
    return parameters_[static_cast<std::size_t>(at - 1)];
  }
  SqlStatement& Set(int at, std::string value) {
    Slot(at) = std::move(value);
    return *this;
  }
  const char* Value(int column) const { return Pq().getvalue(result_.get(), row_, column); }

  PGconn* db_;
  const std::string sql_;
  std::vector<std::optional<std::string>> parameters_;
  Result result_;
  int row_ = -1;
};

class PostgresConnection : public SqlConnection {
 public:
  explicit PostgresConnection(const std::string& address) : shown_(WithoutPassword(address)) {
    // Keywords that come later win: the address may set its own time-out.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {kConnectTimeoutSeconds, "quillon", address.c_str(), nullptr};
    db_ = Pq().connectdbParams(keys, values, 1);
    if (!db_ || Pq().status(db_) != CONNECTION_OK) {
      const std::string why = db_ ? Trimmed(Pq().errorMessage(db_)) : "out of memory";
      Pq().finish(db_);
      db_ = nullptr;
      throw LedgerError(FormatText(texts::kLedgerNotOpenedFormat, shown_.c_str(), why.c_str()));
    }
    // The server's notices ("already exists, skipping") are not for the operator's terminal.
    Pq().setNoticeProcessor(
        db_, [](void*, const char*) {}, nullptr);
  }
  ~PostgresConnection() override { Pq().finish(db_); }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  std::unique_ptr<SqlStatement> Prepare(const std::string& sql) override {
    return std::make_unique<PostgresStatement>(db_, sql);
  }
  void Exec(const std::string& sql) override { Checked(db_, Pq().exec(db_, sql.c_str())); }
  const SqlDialect& Dialect() const override { return kPostgres; }
  const std::string& Shown() const override { return shown_; }

 private:
  const std::string shown_;
  PGconn* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Ledger> OpenPostgresLedger(const std::string& address) {
  return MakeSqlLedger(std::make_unique<PostgresConnection>(address));
}

}  // namespace quillon::ledger
