// quillon-cli provision: many printers through one plan at once, on the ports given or on each
// printer that arrives while it watches.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "base/FileNames.h"
#include "base/TextFormat.h"
#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/ControlBytes.h"
#include "cli/ExitSignals.h"
#include "cli/InterruptHandler.h"
#include "cli/ProvisionRecord.h"
#include "provision/PortArrivals.h"
#include "provision/ProvisionPlan.h"
#include "provision/ProvisionRun.h"
#include "provision/ProvisionTexts.h"
#include "provision/RunChecks.h"

namespace quillon::cli {
namespace {

using namespace provision;

constexpr const char* kFooter =
    "PLAN is an INI file whose sections are steps, run in the file's order on each printer:\n"
    "  [set]       new_baud name pin autobind language font bold reverse (as for 'set'; name and\n"
    "              PIN are sent only when given), names = CSV of NUMBER,NAME lines instead of\n"
    "              name, same_name = on to let printers share a name\n"
    "  [font]      file = language pack (relative to the plan's folder)\n"
    "  [logo]      file = picture, slot = 1|2, width, dither, level (as for 'download logo')\n"
    "  [firmware]  file = image (the printer must be in upgrade mode)\n"
    "  [selftest]\n"
    "Comments are lines of their own that start with ; or #; everything after = is the value.\n"
    "In values {n} is the printer's number, {n:03} the same with at least three digits (zeros in\n"
    "front), {port} its port. Numbers come from the ledger, one per printer in the order of the\n"
    "--port options or of arrival, never given twice; a Bluetooth printer seen before gets its\n"
    "number again; PATH=N gives a port's printer number N; --retry-failed gives the ports the\n"
    "numbers of the printers that were not provisioned.\n"
    "A port is a serial device, bt:ADDRESS or usb:PATH (usb: alone for the configured IDs).\n"
    "Ctrl-C lets the running printers finish their current step, then writes the report.\n"
    "The report is written as each printer ends, and as a second Ctrl-C, SIGTERM or SIGHUP\n"
    "ends the run (printers not finished then are marked so).\n"
    "Exit status: 0 when every printer was provisioned, 1 otherwise, 2 for a plan refused.";

constexpr int kWatchPollMs = 200;
constexpr int kMostJobs = 1000;
// Nine digits, the widest {n:09}.
constexpr int kLargestFirst = 999999999;

struct ProvisionOptions {
  std::string plan;
  std::vector<std::string> ports;
  std::vector<int> pinned;  // per port: its number given with PATH=N, else 0
  long long retryBatch = 0;
  bool retry = false;
  int jobs = 0;
  int first = 1;
  std::string report;
  std::string ledger;
  bool watch = false;
};

std::atomic<bool> g_interrupted{false};
// A signal that ends the run now, once the report is written; 0 while none came.
std::atomic<int> g_ending{0};

// Served on the signal thread (cli/ExitSignals.h): the first Ctrl-C stops the run after the
// printers' current steps; a second one, SIGTERM, SIGHUP or SIGQUIT end it once the report is
// written.
void OnInterrupt(int signal) {
  if (signal != SIGINT || g_interrupted.exchange(true)) g_ending = signal;
}

// One line per printer and step as it happens; what the printers say only with --verbose.
class TerminalOutput : public ProvisionOutput {
 public:
  explicit TerminalOutput(bool verbose) : verbose_(verbose) {}

  void StepStarted(const std::string& port, const std::string& step) override {
    if (verbose_) Print(std::cerr, FormatText(quillon::texts::kStepStartedFormat, port.c_str(), step.c_str()));
  }
  void StepEnded(const std::string& port, const StepResult& step) override {
    const char* outcome = step.ok ? quillon::texts::kStepOkWord : quillon::texts::kStepFailedWord;
    std::string line =
        FormatText(quillon::texts::kStepEndedFormat, port.c_str(), step.step.c_str(), outcome, step.seconds);
    if (!step.message.empty() && step.message != provision::texts::kStepOk)
      line += quillon::texts::kStepMessageLead + step.message;
    Print(std::cout, line);
  }
  void Said(const std::string& port, const std::string& text) override {
    if (verbose_)
      Print(std::cerr, FormatText(quillon::texts::kPrinterSaidFormat, port.c_str()) + ShowControlBytes(text));
  }
  void Note(const std::string& text) { Print(std::cerr, text); }

 private:
  void Print(std::ostream& os, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    os << line << std::endl;
  }

  const bool verbose_;
  std::mutex mutex_;
};

// Every printer of the report, in the order added; a run given ports knows them all before
// the first starts.
ProvisionReport Waiting(const std::vector<std::string>& ports) {
  ProvisionReport report;
  for (const std::string& port : ports) report.printers.push_back(PrinterResult{port, {}, false, false, 0, {}});
  return report;
}

// Ends the process by the signal that asked for it, after the report of the run as it is.
[[noreturn]] void EndBySignal(ProvisionRun& run, ProvisionRecord& record, int signal, TerminalOutput& out) {
  run.Stop();
  record.Ending();
  run.Publish();
  out.Note(FormatText(quillon::texts::kEndedBySignalFormat, signal));
  std::fflush(nullptr);
  ReleasePortsAndDie(signal);
  std::abort();  // not reached: the signal's own handling ends the process
}

// Runs until every printer given has ended, or, watching, until Ctrl-C.
ProvisionReport Provision(const ProvisionPlan& plan, const ProvisionOptions& o, std::uint32_t baud, TerminalOutput& out,
                          ProvisionRecord& record) {
  ProvisionRun run(plan, out, o.jobs, [&record](const ProvisionReport& report) { record.Write(report); });
  const auto sleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(kWatchPollMs)); };
  if (!o.watch) {
    // Every number is drawn before the first printer starts: a ledger that cannot give one
    // stops the run before any printer is touched.
    std::vector<int> numbers;
    for (std::size_t i = 0; i < o.ports.size(); ++i)
      numbers.push_back(record.Number(o.ports[i], o.first, o.first + static_cast<int>(i), o.pinned[i]));
    for (std::size_t i = 0; i < o.ports.size(); ++i) run.Add({o.ports[i], numbers[i], baud});
    // Finish blocks; a watcher thread turns signals into a stop meanwhile.
    std::atomic<bool> done{false};
    std::thread watcher([&] {
      bool stopped = false;
      while (!done) {
        if (const int signal = g_ending.load()) EndBySignal(run, record, signal, out);
        if (g_interrupted && !stopped) {
          run.Stop();
          out.Note(quillon::texts::kStoppingAfterStep);
          stopped = true;
        }
        sleep();
      }
    });
    ProvisionReport report = run.Finish();
    done = true;
    watcher.join();
    return report;
  }
  PortArrivals arrivals;
  arrivals.Start();
  out.Note(quillon::texts::kWatchingForPrinters);
  while (!g_interrupted) {
    for (const std::string& port : arrivals.Poll()) {
      out.Note(FormatText(quillon::texts::kPrinterArrivedFormat, port.c_str()));
      try {
        run.Add({port, record.Number(port, o.first, o.first + run.Added()), baud});
      } catch (const std::runtime_error& e) {
        out.Note(FormatText(quillon::texts::kNoNumberFormat, port.c_str(), e.what()));
      }
    }
    if (const int signal = g_ending.load()) EndBySignal(run, record, signal, out);
    sleep();
  }
  run.Stop();
  out.Note(quillon::texts::kStoppingAfterStep);
  // Waiting for the running printers' current steps: a second Ctrl-C or a signal ends it.
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done) {
      if (const int signal = g_ending.load()) EndBySignal(run, record, signal, out);
      sleep();
    }
  });
  ProvisionReport report = run.Finish();
  done = true;
  watcher.join();
  return report;
}

// PATH=N: the printer on PATH is given number N.
bool SplitPinnedNumbers(ProvisionOptions& o) {
  o.pinned.assign(o.ports.size(), 0);
  std::set<int> seen;
  for (std::size_t i = 0; i < o.ports.size(); ++i) {
    const auto eq = o.ports[i].rfind('=');
    if (eq == std::string::npos) continue;
    const std::string digits = o.ports[i].substr(eq + 1);
    long long number = 0;
    const bool isNumber = !digits.empty() && digits.size() <= 9 &&
                          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (isNumber) number = std::stoll(digits);
    if (!isNumber || number < 1 || o.retry) {
      std::cerr << FormatText(quillon::texts::kBadPinnedNumberFormat, o.ports[i].c_str()) << std::endl;
      return false;
    }
    if (!seen.insert(static_cast<int>(number)).second) {
      std::cerr << FormatText(quillon::texts::kNumberPinnedTwiceFormat, static_cast<int>(number)) << std::endl;
      return false;
    }
    o.pinned[i] = static_cast<int>(number);
    o.ports[i].resize(eq);
  }
  return true;
}

// --retry-failed: the ports given take the numbers of the printers that were not provisioned,
// lowest first.
bool TakeFailedNumbers(ProvisionOptions& o, ProvisionRecord& record) {
  std::vector<int> failed;
  if (!record.NotProvisioned(o.retryBatch, failed)) return false;
  if (o.ports.size() > failed.size()) {
    std::cerr << FormatText(quillon::texts::kTooManyPortsForRetryFormat, failed.size(), o.ports.size()) << std::endl;
    return false;
  }
  for (std::size_t i = 0; i < o.ports.size(); ++i) o.pinned[i] = failed[i];
  return true;
}

}  // namespace

void SetUpProvisionCommand(CLI::App& app, CliContext& ctx) {
  auto o = std::make_shared<ProvisionOptions>();
  auto* cmd = app.add_subcommand("provision", "Run a plan of steps on many printers at once");
  cmd->footer(kFooter);
  cmd->add_option("PLAN", o->plan, "The plan (INI)")->required();
  auto* ports =
      cmd->add_option("--port", o->ports, "A printer's port (PATH=N gives it number N); repeat for each printer");
  auto* watch = cmd->add_flag("--watch", o->watch, "Provision each printer that appears from now on");
  ports->excludes(watch);
  auto* retry = cmd->add_option("--retry-failed", o->retryBatch,
                                "Give the --port printers the numbers of the printers of BATCH (default: this "
                                "station's last batch with any) that were not provisioned")
                    ->expected(0, 1)
                    ->check(CLI::PositiveNumber);
  retry->excludes(watch);
  cmd->add_option("--jobs", o->jobs, "Printers at once (default: all)")->check(CLI::Range(0, kMostJobs));
  cmd->add_option("--first", o->first, "The lowest number {n} a printer is given")
      ->check(CLI::Range(0, kLargestFirst))
      ->capture_default_str();
  cmd->add_option("--report", o->report, "Write the results as JSON to this file");
  cmd->add_option("--ledger", o->ledger, quillon::texts::kLedgerOptionHelp);
  cmd->callback([&ctx, o, cmd] {
    ctx.exitCode = 2;
    o->retry = cmd->count("--retry-failed") > 0;
    if (o->ports.empty() && !o->watch) {
      std::cerr << quillon::texts::kGivePortsOrWatch << std::endl;
      return;
    }
    if (!SplitPinnedNumbers(*o)) return;
    if (!ctx.LoadConfiguration()) return;
    ProvisionPlan plan;
    std::string error;
    // The whole plan is checked, every file read and every picture converted, before any
    // printer is touched.
    if (!LoadPlan(o->plan, plan, error)) {
      std::cerr << error << std::endl;
      return;
    }
    if (const auto problems = CheckRun(plan, o->ports, o->first, o->watch, o->pinned); !problems.empty()) {
      for (const std::string& problem : problems) std::cerr << problem << '\n';
      std::cerr << std::flush;
      return;
    }
    // Each printer's link opens on a worker of its own; Bluetooth support loads here first.
    const bool anyBt =
        std::any_of(o->ports.begin(), o->ports.end(), [](const std::string& p) { return p.rfind("bt:", 0) == 0; });
    if (anyBt && !ctx.LoadBluetooth()) return;
    // The report's folder and the ledger are tried before any printer is touched.
    ProvisionRecord record(o->report);
    if (!record.Write(Waiting(o->ports)) || !record.OpenLedger(o->ledger, plan)) return;
    if (o->retry && !TakeFailedNumbers(*o, record)) return;
    g_interrupted = false;
    g_ending = 0;
    TerminalOutput out(ctx.verbose);
    ProvisionReport report;
    {
      ScopedInterruptHandler interrupt(OnInterrupt);
      report = Provision(plan, *o, ctx.baud, out, record);
    }
    std::cout << "\n" << SummaryTable(report);
    record.Ending();
    const bool written = record.Write(report);
    ctx.exitCode = report.Ok() && written ? 0 : 1;
  });
}

}  // namespace quillon::cli
