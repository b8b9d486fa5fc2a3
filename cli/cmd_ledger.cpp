// quillon-cli ledger: what the ledger holds of the printers provisioned, for an engineer
// (list, show) and for a delivery list or a script (export).
#include <iostream>
#include <memory>

#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerExport.h"
#include "ledger/LedgerTexts.h"

namespace quillon::cli {
namespace {

// One instance serves the list, show and export subcommands. Zero in batch or number, and an empty
// ledger path, mean "not given"; the positive-number checks on the options keep a typed 0 from
// being taken for that.
struct LedgerOptions {
  std::string ledger;
  long long batch = 0;
  bool failed = false;
  int number = 0;
  bool csv = false;
  bool json = false;
};

// The printers that match and 0, or the exit status with the reason told: 2 for a ledger this
// build cannot use at all, 1 for one that failed.
int Load(const LedgerOptions& o, std::vector<ledger::PrinterRecord>& printers) {
  // Opening and querying share the try block, so a failure in either is reported the same way. The
  // handler for an unusable ledger comes first to keep its own status, 2.
  try {
    auto db = ledger::OpenLedger(o.ledger.empty() ? ledger::DefaultLedgerPath() : o.ledger);
    ledger::PrinterFilter filter;
    if (o.batch) filter.batch = o.batch;
    if (o.number) filter.number = o.number;
    filter.failedOnly = o.failed;
    printers = db->Printers(filter);
    return 0;
  } catch (const ledger::LedgerUnsupported& e) {
    std::cerr << e.what() << std::endl;
    return 2;
  } catch (const ledger::LedgerError& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}

// The options are bound by reference and filled in during parsing, so the object passed in must
// live until then. The callbacks that hold the shared pointer see to that.
void AddSelection(CLI::App* cmd, LedgerOptions& o) {
  cmd->add_option("--ledger", o.ledger, texts::kLedgerOptionHelp);
  cmd->add_option("--batch", o.batch, "Only the printers of this batch (a provisioning run)")
      ->check(CLI::PositiveNumber);
  cmd->add_flag("--failed", o.failed, "Only the printers not provisioned (failed or left unfinished)");
}

}  // namespace

void SetUpLedgerCommand(CLI::App& app, CliContext& ctx) {
  auto o = std::make_shared<LedgerOptions>();
  auto* cmd = app.add_subcommand("ledger", "The printers provisioned: list, show one, export");
  cmd->require_subcommand(1);

  auto* list = cmd->add_subcommand("list", "One line per printer");
  AddSelection(list, *o);
  list->callback([&ctx, o] {
    std::vector<ledger::PrinterRecord> printers;
    if ((ctx.exitCode = Load(*o, printers)) != 0) return;
    // An empty selection is not a failure for list: the notice goes to stderr, stdout stays empty
    // and the status is 0.
    if (printers.empty()) std::cerr << ledger::texts::kNoPrinters << std::endl;
    else std::cout << ledger::PrinterTable(printers);
    ctx.exitCode = 0;
  });

  // Takes no --batch or --failed, so the number is the only filter that applies.
  auto* show = cmd->add_subcommand("show", "Everything the ledger holds of one printer");
  show->add_option("NUMBER", o->number, "The printer's number")->required()->check(CLI::PositiveNumber);
  show->add_option("--ledger", o->ledger, texts::kLedgerOptionHelp);
  show->callback([&ctx, o] {
    std::vector<ledger::PrinterRecord> printers;
    if ((ctx.exitCode = Load(*o, printers)) != 0) return;
    // Unlike list, show was asked for one particular printer, so finding none gives status 1.
    if (printers.empty()) {
      std::cerr << ledger::texts::kNoPrinters << std::endl;
      ctx.exitCode = 1;
      return;
    }
    std::cout << ledger::PrinterDetails(printers);
    ctx.exitCode = 0;
  });

  auto* exported = cmd->add_subcommand("export", "Every printer that matches, as CSV or JSON on stdout");
  AddSelection(exported, *o);
  auto* csv = exported->add_flag("--csv", o->csv, "Comma-separated values, a header line first");
  auto* json = exported->add_flag("--json", o->json, "A JSON array of printers");
  csv->excludes(json);
  exported->callback([&ctx, o] {
    std::vector<ledger::PrinterRecord> printers;
    // Status 2 stands for a call without a format; Load replaces it once a format is known.
    ctx.exitCode = 2;
    if (!o->csv && !o->json) {
      std::cerr << texts::kGiveCsvOrJson << std::endl;
      return;
    }
    if ((ctx.exitCode = Load(*o, printers)) != 0) return;
    // The two flags exclude each other and one is set by now, so testing csv is enough. An empty
    // selection still goes through the formatter, with no notice.
    std::cout << (o->csv ? ledger::PrintersCsv(printers) : ledger::PrintersJson(printers));
    ctx.exitCode = 0;
  });
}

}  // namespace quillon::cli
