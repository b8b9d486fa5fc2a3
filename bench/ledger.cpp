// The ledger in a SQLite file and in a PostgreSQL database (a server of the benchmark's own, on
// a Unix socket; not when run as root, which initdb refuses): numbers drawn by four processes at
// once (each its own connection, as four stations' runs sharing a ledger would), and what the
// ledger work of an eight-printer run costs: a batch, eight numbers, the rows as each printer
// ends. Prints draws per second, checks that no number was given twice or skipped, and the run's
// ledger time, as a share of an eight-printer run's time when given (in seconds, e.g.
// bench_provision's median). Usage: bench_ledger [DRAWS_PER_PROCESS] [RUN_SECONDS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ledger/BatchRecorder.h"
#include "ledger/Ledger.h"
#include "tests/support/PostgresServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kProcesses = 4;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Each child writes the numbers it drew, one a line.
void Draw(const std::string& ledgerPath, const fs::path& out, int draws) {
  auto ledger = quillon::ledger::OpenLedger(ledgerPath);
  const long long batch = ledger->BeginBatch({"bench", "plan.ini", "", "bench", {}});
  std::ofstream numbers(out);
  for (int i = 0; i < draws; ++i) numbers << ledger->DrawNumber(batch, {"bench", "/dev/null", "", false, 1, 0}) << '\n';
}

struct RunCost {
  double drawing = 0;    // before the first printer starts
  double recording = 0;  // as each printer ends, and at the end
};

// What the CLI does to the ledger in an eight-printer run: eight numbers drawn first, then the
// rows brought up to date as each printer ends (the others by then a step further), and once
// more at the end.
RunCost EightPrinterRun(const std::string& ledgerPath, const fs::path& dir) {
  std::ofstream(dir / "plan.ini") << "[set]\nname = SHOP-{n:03}\n[selftest]\n";
  quillon::provision::ProvisionPlan plan{(dir / "plan.ini").string(), {}, false};
  auto ledger = quillon::ledger::OpenLedger(ledgerPath);
  RunCost cost;
  auto start = Clock::now();
  quillon::ledger::BatchRecorder recorder(*ledger, plan, "bench");
  quillon::provision::ProvisionReport report;
  for (int i = 0; i < 8; ++i) {
    recorder.Draw("/dev/pts/" + std::to_string(i), 1);
    report.printers.push_back({"/dev/pts/" + std::to_string(i), "SHOP", false, false, 0, {}});
  }
  cost.drawing = SecondsSince(start);
  start = Clock::now();
  std::string error;
  for (std::size_t ended = 0; ended < report.printers.size(); ++ended) {
    for (auto& p : report.printers)
      if (!p.finished) p.steps.push_back({"font", true, 1.0, "ok"});
    report.printers[ended].ok = report.printers[ended].finished = true;
    recorder.Record(report, false, error);
  }
  recorder.Record(report, true, error);
  cost.recording = SecondsSince(start);
  return cost;
}

// Four processes drawing at once from the ledger at `where`; false when a number was given
// twice or skipped, or a process failed.
bool DrawAtOnce(const char* backend, const std::string& where, const fs::path& dir, int draws) {
  quillon::ledger::OpenLedger(where);
  const auto start = Clock::now();
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      try {
        Draw(where, dir / ("drawn-" + std::to_string(p)), draws);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const double drawing = SecondsSince(start);
  std::set<int> all;
  std::size_t count = 0;
  for (int p = 0; p < kProcesses; ++p) {
    std::ifstream in(dir / ("drawn-" + std::to_string(p)));
    for (int n; in >> n; ++count) all.insert(n);
  }
  const bool unique = ok && count == all.size() && count == static_cast<std::size_t>(kProcesses * draws) &&
                      *all.rbegin() == static_cast<int>(count);
  std::printf("%s: %d processes drew %zu numbers at once in %.2f s: %.0f draws/s; %s\n", backend, kProcesses, count,
              drawing, static_cast<double>(count) / drawing,
              unique ? "each once, none skipped" : "NUMBERS REPEATED OR SKIPPED");
  return unique;
}

void ReportRunCost(const char* backend, const std::string& where, const fs::path& dir, double runSeconds) {
  const RunCost cost = EightPrinterRun(where, dir);
  const double total = cost.drawing + cost.recording;
  std::printf("%s: ledger work of an eight-printer run: %.1f ms drawing numbers, %.1f ms recording rows", backend,
              cost.drawing * 1000, cost.recording * 1000);
  if (runSeconds > 0)
    std::printf("; together %.2f %% of a %.1f s run (target under 2 %%)", 100.0 * total / runSeconds, runSeconds);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int draws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 250;
  const double runSeconds = argc > 2 ? std::atof(argv[2]) : 0;
  const fs::path dir = fs::temp_directory_path() / ("quillon-bench-ledger-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "ledger.db").string();
  bool unique = DrawAtOnce("SQLite", path, dir, draws);
  ReportRunCost("SQLite", path, dir, runSeconds);

  if (const std::string why = quillon::test::PostgresServer::WhyNot(); !why.empty()) {
    std::printf("PostgreSQL: skipped: %s\n", why.c_str());
  } else {
    quillon::test::PostgresServer server(true);  // synced to disk, as SQLite is
    const std::string database = server.NewDatabase();
    unique = DrawAtOnce("PostgreSQL", database, dir, draws) && unique;
    ReportRunCost("PostgreSQL", database, dir, runSeconds);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return unique ? 0 : 1;
}
