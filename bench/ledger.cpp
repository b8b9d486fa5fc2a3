// The ledger in a SQLite file: numbers drawn by four processes at once (each its own
// connection, as four stations' runs sharing a file would), and what the ledger work of an
// eight-printer run costs: a batch, eight numbers, each printer's row after each of its four
// steps and at its end. Prints draws per second, checks that no number was given twice, and
// the run's ledger time as a share of an eight-printer run (bench_provision's median by
// default; give another in seconds).
// Usage: bench_ledger [DRAWS_PER_PROCESS] [RUN_SECONDS]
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

double EightPrinterRun(const std::string& ledgerPath, const fs::path& dir) {
  std::ofstream(dir / "plan.ini") << "[set]\nname = SHOP-{n:03}\n[selftest]\n";
  quillon::provision::ProvisionPlan plan{(dir / "plan.ini").string(), {}, false};
  auto ledger = quillon::ledger::OpenLedger(ledgerPath);
  const auto start = Clock::now();
  {
    quillon::ledger::BatchRecorder recorder(*ledger, plan, "bench");
    quillon::provision::ProvisionReport report;
    for (int i = 0; i < 8; ++i) {
      recorder.Draw("/dev/pts/" + std::to_string(i), 1);
      report.printers.push_back({"/dev/pts/" + std::to_string(i), "SHOP", false, false, 0, {}});
    }
    std::string error;
    for (const char* step : {"set", "font", "logo", "selftest"}) {
      for (auto& p : report.printers) {
        p.steps.push_back({step, true, 1.0, "ok"});
        recorder.Record(report, false, error);
      }
    }
    for (auto& p : report.printers) {
      p.ok = p.finished = true;
      recorder.Record(report, false, error);
    }
    recorder.Record(report, true, error);
  }
  return SecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int draws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 250;
  const double runSeconds = argc > 2 ? std::atof(argv[2]) : 0;
  const fs::path dir = fs::temp_directory_path() / ("quillon-bench-ledger-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "ledger.db").string();
  quillon::ledger::OpenLedger(path);

  const auto start = Clock::now();
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      try {
        Draw(path, dir / ("drawn-" + std::to_string(p)), draws);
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
  std::printf("%d processes drew %zu numbers at once in %.2f s: %.0f draws/s; %s\n", kProcesses, count, drawing,
              static_cast<double>(count) / drawing, unique ? "each once, none skipped" : "NUMBERS REPEATED OR SKIPPED");

  const double ledgerTime = EightPrinterRun(path, dir);
  std::printf("ledger work of an eight-printer run: %.1f ms", ledgerTime * 1000);
  if (runSeconds > 0)
    std::printf(", %.2f %% of a %.1f s run (target under 2 %%)", 100.0 * ledgerTime / runSeconds, runSeconds);
  std::printf("\n");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return unique ? 0 : 1;
}
