// quillon-cli provision: many printers through one plan at once, on the ports given or on each
// printer that arrives while it watches.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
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
#include "cli/ProvisionTerminal.h"
#include "ports/PortTexts.h"
#include "ports/bluetooth/BluetoothStack.h"
#include "provision/BtPrinterWatch.h"
#include "provision/EventStream.h"
#include "provision/MatchedArrivals.h"
#include "provision/OutputFanOut.h"
#include "provision/PresenceWatch.h"
#include "provision/PrinterPresence.h"
#include "provision/ProvisionPlan.h"
#include "provision/ProvisionRun.h"
#include "provision/ProvisionTexts.h"
#include "provision/RunChecks.h"
#include "provision/RunningSteps.h"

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
    "  [ledger]    not a step: known = renumber (a printer seen before gets its number again,\n"
    "              the default) or refuse (it is left untouched and fails)\n"
    "  [pairing]   not a step: pin = the PIN Bluetooth printers are paired with (default: the\n"
    "              configured one), and ADDRESS = PIN for a printer with a PIN of its own\n"
    "Comments are lines of their own that start with ; or #; everything after = is the value.\n"
    "In values {n} is the printer's number, {n:03} the same with at least three digits (zeros in\n"
    "front), {port} its port. Numbers come from the ledger, one per printer in the order of the\n"
    "--port options or of arrival, never given twice; a printer seen before (by its Bluetooth\n"
    "address or USB serial number) gets its number again, or is left untouched with [ledger]\n"
    "known = refuse in the plan; PATH=N gives a port's printer number N; --retry-failed gives\n"
    "the ports the numbers of the printers that were not provisioned.\n"
    "A port is a serial device (serial:PATH or PATH), bt:ADDRESS or usb:PATH (usb: alone for the\n"
    "configured IDs).\n"
    "--match GLOB: * ? [a-z] never cross a /; a port matches by its path or by a matching link to it.\n"
    "--watch with --link bt provisions each Bluetooth printer found with the configured name,\n"
    "before the watch began or since, as bt:ADDRESS; one found again is left alone unless it\n"
    "was not provisioned and was out of reach (unlisted by the system) in between.\n"
    "--match usb:VID:PID takes each new USB printer with those IDs, as usb:PATH.\n"
    "--presence asks each port for the printer's clock reply; a printer put there is provisioned,\n"
    "shown PASS or FAIL until it is taken away, and the next one gets the next number.\n"
    "Ctrl-C lets the running printers finish their current step and says which it waits for.\n"
    "A second Ctrl-C, SIGTERM or SIGHUP cancels the transfers under way (the printers get their\n"
    "CANs) and ends the run; the report, the ledger and the events are written all the same.\n"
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
  std::string events;
  bool watch = false;
  std::vector<std::string> match;  // --match patterns; none takes every new port
  bool presence = false;
  std::string btRadio;  // --link bt --watch: the radio that searches; empty for serial
};

std::atomic<bool> g_interrupted{false};
// A signal that ends the run now, once the report is written; 0 while none came.
std::atomic<int> g_ending{0};

// Served on the signal thread (cli/ExitSignals.h): the first Ctrl-C stops the run after the
// printers' current steps; a second one, SIGTERM, SIGHUP or SIGQUIT cancel the transfers and
// end it once the report is written.
void OnInterrupt(int signal) {
  if (signal != SIGINT || g_interrupted.exchange(true)) g_ending = signal;
}

// How long the printers get to end after their transfers were cancelled: a transfer ends at
// its next block, a parameter transaction is not cut and may take a few seconds more.
constexpr auto kCancelGrace = std::chrono::seconds(8);

// Everything a run tells, and to whom.
struct RunOutputs {
  RunOutputs(bool verbose, std::ostream* eventsTo) : terminal(verbose, eventsTo == &std::cout ? std::cerr : std::cout) {
    all.Add(running);
    all.Add(terminal);
    if (eventsTo) {
      events = std::make_unique<EventStream>(*eventsTo);
      all.Add(*events);
    }
  }

  RunningSteps running;
  ProvisionTerminal terminal;
  std::unique_ptr<EventStream> events;
  OutputFanOut all;
};

// Every printer of the report, in the order added; a run given ports knows them all before
// the first starts.
ProvisionReport Waiting(const std::vector<std::string>& ports) {
  ProvisionReport report;
  for (const std::string& port : ports) report.printers.push_back(PrinterResult{port, {}, false, false, 0, {}});
  return report;
}

// The printers' run as it goes, and the signals that stop or end it.
class RunWatch {
 public:
  RunWatch(const ProvisionPlan& plan, int jobs, RunOutputs& out, ProvisionRecord& record)
      : out_(out), record_(record), run_(plan, out.all, jobs, [this](const ProvisionReport& report) {
          record_.Write(report);
          last_ = report;
        }) {}

  ProvisionRun& Run() { return run_; }

  // Answers the first Ctrl-C with what the run waits for; true once it came.
  bool Interrupted() {
    if (!g_interrupted || stopped_) return stopped_;
    run_.Stop();
    const auto waiting = out_.running.Now();
    out_.terminal.Stopping(waiting);
    if (out_.events) out_.events->Interrupted(SIGINT, "stop", waiting);
    stopped_ = true;
    return true;
  }

  // A second Ctrl-C or an ending signal: the transfers are cancelled and the printers given
  // a moment to end, so that the report and ledger hold how each ended. A printer that does
  // not end in time is written as it stands, and the program dies of the signal.
  void EndIfSignalled() {
    const int signal = g_ending.load();
    if (!signal || ending_) return;
    ending_ = true;
    if (out_.events) out_.events->Interrupted(signal, "end", out_.running.Now());
    out_.terminal.Note(quillon::texts::kCancellingTransfers);
    run_.Cancel();
    if (run_.WaitForRunning(kCancelGrace)) return;  // the run's own end writes everything
    std::lock_guard<std::mutex> lock(closing_);
    record_.Ending();
    run_.Publish();
    CloseLocked(last_);
  }

  // Waits for every printer added while signals are watched; the run's report.
  ProvisionReport Finish() {
    std::atomic<bool> done{false};
    std::thread watcher([&] {
      while (!done) {
        Interrupted();
        EndIfSignalled();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWatchPollMs));
      }
    });
    ProvisionReport report = run_.Finish();
    done = true;
    watcher.join();
    return report;
  }

  // The table, the last report and ledger rows, the batch's end; then, for a run that a
  // signal ended, its death by that signal. Once only: a run ending by itself and one a
  // signal cuts short never both close.
  void Close(const ProvisionReport& report) {
    std::lock_guard<std::mutex> lock(closing_);
    CloseLocked(report);
  }

  bool Written() const { return written_; }

 private:
  void CloseLocked(const ProvisionReport& report) {
    out_.terminal.Results("\n" + SummaryTable(report));
    if (g_ending) record_.Ending();
    written_ = record_.Write(report);
    if (out_.events) out_.events->BatchEnded(report);
    if (const int signal = g_ending.load()) {
      out_.terminal.Note(FormatText(quillon::texts::kEndedBySignalFormat, signal));
      std::fflush(nullptr);
      ReleasePortsAndDie(signal);
    }
  }

  RunOutputs& out_;
  ProvisionRecord& record_;
  ProvisionReport last_;
  std::mutex closing_;
  bool stopped_ = false;
  bool ending_ = false;
  bool written_ = false;
  ProvisionRun run_;
};

// The new ports that match, each handed to `take`; the others said once.
void TakeArrivals(MatchedArrivals& arrivals, RunOutputs& out, const std::function<void(const std::string&)>& take) {
  const MatchedArrivals::Seen seen = arrivals.Poll();
  for (const std::string& port : seen.ignored)
    out.terminal.Note(FormatText(quillon::texts::kPortNotMatchedFormat, port.c_str()));
  for (const std::string& port : seen.taken) take(port);
}

// Polls until Ctrl-C or an ending signal, `poll` between the waits.
void WatchUntilStopped(RunWatch& watch, const std::function<void()>& poll) {
  while (!watch.Interrupted()) {
    poll();
    watch.EndIfSignalled();
    // A printer that arrives once the run is ending is left alone: no number is drawn for it.
    if (g_ending) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kWatchPollMs));
  }
}

// A printer found by a watch joins the run with the next number; its index, or none when the
// ledger gives it none.
std::optional<std::size_t> AddArrival(const std::string& port, const ProvisionOptions& o, std::uint32_t baud,
                                      RunOutputs& out, ProvisionRecord& record, ProvisionRun& run) {
  try {
    return run.Add(record.Task(port, baud, o.first, o.first + run.Added()));
  } catch (const std::runtime_error& e) {
    out.terminal.Note(FormatText(quillon::texts::kNoNumberFormat, port.c_str(), e.what()));
    return std::nullopt;
  }
}

// --presence: the printers put on the ports one after another, each the next number.
ProvisionReport WatchPresence(const ProvisionOptions& o, const ProvisionPlan& plan, std::uint32_t baud, RunOutputs& out,
                              ProvisionRecord& record, RunWatch& watch) {
  const std::uint32_t rateAfter = RateAfterPlan(plan, baud);
  ProvisionRun& run = watch.Run();
  std::mutex numbering;  // the ports' threads draw numbers
  PresenceWatch::Hooks hooks;
  // A printer provisioned here may have been given another rate: it is still there as long
  // as it answers at that one.
  hooks.answers = [&plan, baud, rateAfter](const std::string& port) {
    LinkSettings settings = plan.link;
    settings.baud = baud;
    if (PrinterAnswers(port, settings)) return true;
    settings.baud = rateAfter;
    return rateAfter != baud && PrinterAnswers(port, settings);
  };
  hooks.start = [&](const std::string& port) -> std::optional<std::size_t> {
    std::lock_guard<std::mutex> lock(numbering);
    out.terminal.Note(FormatText(quillon::texts::kPrinterAnsweredFormat, port.c_str()));
    if (out.events) out.events->Presence(port, "answers");
    return AddArrival(port, o, baud, out, record, run);
  };
  hooks.outcome = [&run](std::size_t index) { return run.Outcome(index); };
  hooks.ended = [&out](const std::string& port, bool ok) {
    out.terminal.Note(FormatText(quillon::texts::kSwapPrinterFormat, port.c_str(),
                                 ok ? quillon::texts::kPassWord : quillon::texts::kFailWord));
    if (out.events) out.events->Presence(port, ok ? "pass" : "fail");
  };
  hooks.gone = [&out](const std::string& port) {
    out.terminal.Note(FormatText(quillon::texts::kPrinterGoneFormat, port.c_str()));
    if (out.events) out.events->Presence(port, "gone");
  };
  PresenceWatch presence(hooks, {});
  const PortMatch match(o.match);
  MatchedArrivals arrivals(PortArrivals(match), match);
  if (o.watch) {
    arrivals.Start();
    // Fixed adapters are there before the watch starts: they are what it watches.
    for (const std::string& port : match.Present()) presence.Watch(port);
  }
  for (const std::string& port : o.ports) presence.Watch(port);
  out.terminal.Note(quillon::texts::kWatchingForPrinters);
  WatchUntilStopped(watch, [&] {
    if (o.watch) TakeArrivals(arrivals, out, [&](const std::string& port) { presence.Watch(port); });
  });
  presence.Stop();
  return watch.Finish();
}

// --link bt --watch: the printers with the configured name, as searches find them.
ProvisionReport WatchBluetooth(const ProvisionOptions& o, const ProvisionPlan& plan, std::uint32_t baud,
                               RunOutputs& out, ProvisionRecord& record, RunWatch& watch) {
  ProvisionRun& run = watch.Run();
  BtPrinterWatch::Hooks hooks;
  hooks.take = [&](const std::string& port) {
    out.terminal.Note(FormatText(quillon::texts::kBtPrinterFoundFormat, port.c_str()));
    return AddArrival(port, o, baud, out, record, run);
  };
  hooks.outcome = [&run](std::size_t index) { return run.Outcome(index); };
  hooks.ignored = [&out](const std::string& port, const std::string& name) {
    out.terminal.Note(FormatText(quillon::texts::kBtDeviceIgnoredFormat, port.c_str(), ShowControlBytes(name).c_str()));
  };
  hooks.searchFailed = [&out] { out.terminal.Note(quillon::texts::kBtSearchFailed); };
  BtPrinterWatch bt(o.btRadio, plan.link.printerName, hooks);
  out.terminal.Note(
      FormatText(quillon::texts::kWatchingForBtPrintersFormat, ShowControlBytes(plan.link.printerName).c_str()));
  WatchUntilStopped(watch, [&] { bt.Poll(); });
  // The round under way ends while the printers end their steps.
  bt.Stop();
  return watch.Finish();
}

// Runs until every printer given has ended, or, watching, until Ctrl-C.
ProvisionReport Provision(const ProvisionOptions& o, const ProvisionPlan& plan, std::uint32_t baud, RunOutputs& out,
                          ProvisionRecord& record, RunWatch& watch) {
  if (o.presence) return WatchPresence(o, plan, baud, out, record, watch);
  if (!o.btRadio.empty()) return WatchBluetooth(o, plan, baud, out, record, watch);
  ProvisionRun& run = watch.Run();
  if (!o.watch) {
    // Every number is drawn before the first printer starts: a ledger that cannot give one
    // stops the run before any printer is touched.
    std::vector<PrinterTask> tasks;
    for (std::size_t i = 0; i < o.ports.size(); ++i)
      tasks.push_back(record.Task(o.ports[i], baud, o.first, o.first + static_cast<int>(i), o.pinned[i]));
    for (const PrinterTask& task : tasks) run.Add(task);
    return watch.Finish();
  }
  const PortMatch match(o.match);
  MatchedArrivals arrivals(PortArrivals(match), match);
  arrivals.Start();
  out.terminal.Note(quillon::texts::kWatchingForPrinters);
  WatchUntilStopped(watch, [&] {
    TakeArrivals(arrivals, out, [&](const std::string& port) {
      out.terminal.Note(FormatText(quillon::texts::kPrinterArrivedFormat, port.c_str()));
      AddArrival(port, o, baud, out, record, run);
    });
  });
  return watch.Finish();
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

// A usb: pattern that names no IDs would quietly watch for nothing.
bool UsbPatternsValid(const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    UsbIds ids;
    if (IsUsbPattern(pattern) && !ParseUsbPattern(pattern, ids)) {
      std::cerr << FormatText(quillon::texts::kBadUsbMatchFormat, pattern.c_str()) << std::endl;
      return false;
    }
  }
  return true;
}

}  // namespace

void SetUpProvisionCommand(CLI::App& app, CliContext& ctx) {
  auto o = std::make_shared<ProvisionOptions>();
  auto* cmd = app.add_subcommand("provision", "Run a plan of steps on many printers at once");
  cmd->footer(kFooter);
  // The link is a global option; given after the command it still names the printers watched.
  cmd->fallthrough();
  cmd->add_option("PLAN", o->plan, "The plan (INI)")->required();
  auto* ports =
      cmd->add_option("--port", o->ports, "A printer's port (PATH=N gives it number N); repeat for each printer");
  auto* watch = cmd->add_flag("--watch", o->watch,
                              "Provision each printer that appears from now on; with --link bt, each Bluetooth "
                              "printer found with the configured name");
  ports->excludes(watch);
  cmd->add_option("--match", o->match,
                  "With --watch, take only the new ports whose path matches GLOB, or that a link matching GLOB "
                  "names (e.g. /dev/serial/by-path/*), or the new USB printers with the IDs usb:VID:PID (hex, "
                  "e.g. usb:0483:5720); repeat for more")
      ->needs(watch);
  auto* presence = cmd->add_flag("--presence", o->presence,
                                 "With --port or --watch --match: ask each port until a printer answers, provision "
                                 "it, show PASS or FAIL until it is taken away, then take the next printer put "
                                 "there, with the next number");
  auto* retry = cmd->add_option("--retry-failed", o->retryBatch,
                                "Give the --port printers the numbers of the printers of BATCH (default: this "
                                "station's last batch with any) that were not provisioned")
                    ->expected(0, 1)
                    ->check(CLI::PositiveNumber);
  retry->excludes(watch);
  retry->excludes(presence);
  cmd->add_option("--jobs", o->jobs, "Printers at once (default: all)")->check(CLI::Range(0, kMostJobs));
  cmd->add_option("--first", o->first, "The lowest number {n} a printer is given")
      ->check(CLI::Range(0, kLargestFirst))
      ->capture_default_str();
  cmd->add_option("--report", o->report, "Write the results as JSON to this file");
  cmd->add_option("--events", o->events,
                  "Write each thing as it happens as a JSON object a line (JSON Lines), appended to FILE or, "
                  "with -, on stdout");
  cmd->add_option("--ledger", o->ledger, quillon::texts::kLedgerOptionHelp);
  cmd->callback([&ctx, o, cmd] {
    ctx.exitCode = 2;
    o->retry = cmd->count("--retry-failed") > 0;
    if (o->ports.empty() && !o->watch) {
      std::cerr << quillon::texts::kGivePortsOrWatch << std::endl;
      return;
    }
    const bool btWatch = o->watch && ctx.link == "bt";
    if (btWatch && (!o->match.empty() || o->presence)) {
      std::cerr << FormatText(quillon::texts::kBtWatchRefusedFormat, o->presence ? "--presence" : "--match")
                << std::endl;
      return;
    }
    if (o->presence && (o->watch ? o->match.empty() : o->ports.empty())) {
      std::cerr << quillon::texts::kPresenceNeedsPorts << std::endl;
      return;
    }
    if (!UsbPatternsValid(o->match) || !SplitPinnedNumbers(*o)) return;
    if (o->presence && std::any_of(o->pinned.begin(), o->pinned.end(), [](int n) { return n != 0; })) {
      std::cerr << quillon::texts::kNoPinnedWithPresence << std::endl;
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
    if (const auto problems = CheckRun(plan, o->ports, o->first, o->watch || o->presence, o->pinned);
        !problems.empty()) {
      for (const std::string& problem : problems) std::cerr << problem << '\n';
      std::cerr << std::flush;
      return;
    }
    // Each printer's link opens on a worker of its own; Bluetooth support loads here first.
    const bool anyBt = std::any_of(o->ports.begin(), o->ports.end(), [](const std::string& p) {
      const std::optional<LinkAddress> address = ParseLinkAddress(p);
      return address && address->kind == PORT_BT;
    });
    if ((anyBt || btWatch) && !ctx.LoadBluetooth()) return;
    if (btWatch) {
      const auto radios = BluetoothStack().FindRadios();
      if (radios.empty()) {
        std::cerr << quillon::texts::kNoRadio << std::endl;
        ctx.exitCode = 1;
        return;
      }
      o->btRadio = radios.front();
    }
    // The events, the report's folder and the ledger are tried before any printer is touched.
    std::ofstream eventsFile;
    std::ostream* eventsTo = nullptr;
    if (o->events == "-") {
      eventsTo = &std::cout;
    } else if (!o->events.empty()) {
      eventsFile.open(PathFromUtf8(o->events), std::ios::binary | std::ios::app);
      if (!eventsFile) {
        std::cerr << FormatText(quillon::texts::kEventsNotOpenedFormat, o->events.c_str(), std::strerror(errno))
                  << std::endl;
        return;
      }
      eventsTo = &eventsFile;
    }
    std::error_code noReport;
    if (!o->report.empty() && std::filesystem::exists(PathFromUtf8(o->report), noReport))
      std::cerr << FormatText(quillon::texts::kReportReplacedFormat, o->report.c_str()) << std::endl;
    ProvisionRecord record(o->report);
    if (!record.Write(Waiting(o->presence ? std::vector<std::string>{} : o->ports)) ||
        !record.OpenLedger(o->ledger, plan))
      return;
    if (o->retry && !TakeFailedNumbers(*o, record)) return;
    g_interrupted = false;
    g_ending = 0;
    RunOutputs out(ctx.verbose, eventsTo);
    if (out.events) out.events->BatchStarted(o->plan, o->presence ? 0 : o->ports.size(), o->watch || o->presence);
    RunWatch watch(plan, o->jobs, out, record);
    ProvisionReport report;
    {
      ScopedInterruptHandler interrupt(OnInterrupt);
      report = Provision(*o, plan, ctx.baud, out, record, watch);
    }
    watch.Close(report);
    const bool eventsLost = out.events && !out.events->Good();
    if (eventsLost)
      std::cerr << FormatText(quillon::texts::kEventsLostFormat,
                              o->events == "-" ? quillon::texts::kStandardOutput : o->events.c_str())
                << std::endl;
    const bool written = watch.Written() && !eventsLost;
    ctx.exitCode = report.Ok() && written ? 0 : 1;
  });
}

}  // namespace quillon::cli
