// quillon-cli provision: many printers through one plan at once, on the ports given or on each
// printer that arrives while it watches.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "base/FileNames.h"
#include "base/TextFormat.h"
#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/ExitSignals.h"
#include "cli/InterruptHandler.h"
#include "provision/PortArrivals.h"
#include "provision/ProvisionPlan.h"
#include "provision/ProvisionRun.h"
#include "provision/ProvisionTexts.h"

namespace quillon::cli {
namespace {

using namespace provision;

constexpr const char* kFooter =
    "PLAN is an INI file whose sections are steps, run in the file's order on each printer:\n"
    "  [set]       new_baud name pin autobind language font bold reverse (as for 'set'; name and\n"
    "              PIN are sent only when given)\n"
    "  [font]      file = language pack (relative to the plan's folder)\n"
    "  [logo]      file = picture, slot = 1|2, width, dither, level (as for 'download logo')\n"
    "  [firmware]  file = image (the printer must be in upgrade mode)\n"
    "  [selftest]\n"
    "In values {n} is the printer's number (--first plus its place among the --port options, or\n"
    "its order of arrival with --watch), {n:03} the same with three digits, {port} its port.\n"
    "A port is a serial device, bt:ADDRESS or usb:PATH (usb: alone for the configured IDs).\n"
    "Ctrl-C lets the running printers finish their current step, then writes the report.\n"
    "Exit status: 0 when every printer was provisioned, 1 otherwise, 2 for a plan refused.";

constexpr int kWatchPollMs = 200;

struct ProvisionOptions {
  std::string plan;
  std::vector<std::string> ports;
  int jobs = 0;
  int first = 1;
  std::string report;
  bool watch = false;
};

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
  g_interrupted = true;
  ::signal(SIGINT, ReleasePortsAndDie);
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
    if (verbose_) Print(std::cerr, FormatText(quillon::texts::kPrinterSaidFormat, port.c_str()) + text);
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

bool WriteReport(const std::string& path, const ProvisionReport& report) {
  std::ofstream out = OpenForWriting(path);
  out << ReportJson(report);
  out.flush();
  if (out) return true;
  std::cerr << FormatText(quillon::texts::kReportNotWrittenFormat, path.c_str()) << std::endl;
  return false;
}

// Runs until every printer given has ended, or, watching, until Ctrl-C.
ProvisionReport Provision(const ProvisionPlan& plan, const ProvisionOptions& o, std::uint32_t baud,
                          TerminalOutput& out) {
  ProvisionRun run(plan, out, o.jobs);
  const auto sleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(kWatchPollMs)); };
  if (!o.watch) {
    for (std::size_t i = 0; i < o.ports.size(); ++i) run.Add({o.ports[i], o.first + static_cast<int>(i), baud});
    // Finish blocks; a watcher thread turns Ctrl-C into a stop meanwhile.
    std::atomic<bool> done{false};
    std::thread watcher([&] {
      while (!done) {
        if (g_interrupted) {
          run.Stop();
          return;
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
      run.Add({port, o.first + run.Added(), baud});
    }
    sleep();
  }
  run.Stop();
  return run.Finish();
}

}  // namespace

void SetUpProvisionCommand(CLI::App& app, CliContext& ctx) {
  auto o = std::make_shared<ProvisionOptions>();
  auto* cmd = app.add_subcommand("provision", "Run a plan of steps on many printers at once");
  cmd->footer(kFooter);
  cmd->add_option("PLAN", o->plan, "The plan (INI)")->required();
  auto* ports = cmd->add_option("--port", o->ports, "A printer's port; repeat for each printer");
  auto* watch = cmd->add_flag("--watch", o->watch, "Provision each printer that appears from now on");
  ports->excludes(watch);
  cmd->add_option("--jobs", o->jobs, "Printers at once (default: all)")->check(CLI::NonNegativeNumber);
  cmd->add_option("--first", o->first, "The number {n} of the first printer")->capture_default_str();
  cmd->add_option("--report", o->report, "Write the results as JSON to this file");
  cmd->callback([&ctx, o] {
    ctx.exitCode = 2;
    if (o->ports.empty() && !o->watch) {
      std::cerr << quillon::texts::kGivePortsOrWatch << std::endl;
      return;
    }
    if (!ctx.LoadConfiguration()) return;
    ProvisionPlan plan;
    std::string error;
    // The whole plan is checked, every file read and every picture converted, before any
    // printer is touched.
    if (!LoadPlan(o->plan, plan, error)) {
      std::cerr << error << std::endl;
      return;
    }
    for (std::size_t i = 0; i < o->ports.size(); ++i) {
      for (const PlanStep& step : plan.steps) {
        ParamValues values;
        if (step.kind == StepKind::Set &&
            !ValuesForPrinter(step, o->first + static_cast<int>(i), o->ports[i], values, error)) {
          std::cerr << FormatText(quillon::texts::kPlanValueErrorFormat, o->plan.c_str(), step.line,
                                  o->ports[i].c_str())
                    << error << std::endl;
          return;
        }
      }
    }
    // Each printer's link opens on a worker of its own; Bluetooth support loads here first.
    const bool anyBt =
        std::any_of(o->ports.begin(), o->ports.end(), [](const std::string& p) { return p.rfind("bt:", 0) == 0; });
    if (anyBt && !ctx.LoadBluetooth()) return;
    g_interrupted = false;
    TerminalOutput out(ctx.verbose);
    ProvisionReport report;
    {
      ScopedInterruptHandler interrupt(OnInterrupt);
      report = Provision(plan, *o, ctx.baud, out);
    }
    std::cout << "\n" << SummaryTable(report);
    const bool written = o->report.empty() || WriteReport(o->report, report);
    ctx.exitCode = report.Ok() && written ? 0 : 1;
  });
}

}  // namespace quillon::cli
