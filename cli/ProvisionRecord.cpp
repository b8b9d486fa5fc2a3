/*
 * Keeps a provisioning run in up to two places, a report file and a ledger, and draws printer
 * numbers from the ledger when one is open. OpenLedger has to succeed before the ledger takes
 * part; until then Task uses the caller's numbers and Write touches the report alone.
 */
#include "cli/ProvisionRecord.h"

#include <iostream>

#include "base/TextFormat.h"
#include "cli/CliTexts.h"
#include "provision/ReportFile.h"

#ifdef QUILLON_HAVE_LEDGER
#include "ledger/BatchRecorder.h"
#endif

namespace quillon::cli {

#ifdef QUILLON_HAVE_LEDGER
// Members are destroyed in reverse order, so the batch goes before the database it was built on.
struct ProvisionRecord::Ledger {
  std::unique_ptr<ledger::Ledger> db;
  std::unique_ptr<ledger::BatchRecorder> batch;
  bool ok = true;
};
#else
struct ProvisionRecord::Ledger {};
#endif

ProvisionRecord::ProvisionRecord(std::string reportPath) : reportPath_(std::move(reportPath)) {}

// Defined here because destroying the unique_ptr needs the complete Ledger type, even when it is
// empty.
ProvisionRecord::~ProvisionRecord() = default;

bool ProvisionRecord::OpenLedger([[maybe_unused]] const std::string& where,
                                 [[maybe_unused]] const provision::ProvisionPlan& plan) {
#ifdef QUILLON_HAVE_LEDGER
  try {
    auto opened = std::make_unique<Ledger>();
    opened->db = ledger::OpenLedger(where.empty() ? ledger::DefaultLedgerPath() : where);
    opened->batch = std::make_unique<ledger::BatchRecorder>(*opened->db, plan, QUILLON_VERSION);
    // Stored only once both parts are built: after a LedgerError, ledger_ is unchanged.
    ledger_ = std::move(opened);
    return true;
  } catch (const ledger::LedgerError& e) {
    std::cerr << e.what() << std::endl;
    return false;
  }
#else
  return true;
#endif
}

provision::PrinterTask ProvisionRecord::Task(const std::string& port, std::uint32_t baud, [[maybe_unused]] int lowest,
                                             int fallback, int pinned) {
#ifdef QUILLON_HAVE_LEDGER
  if (ledger_) {
    const ledger::Drawn drawn = ledger_->batch->Draw(port, lowest, pinned);
    if (drawn.refused) return {port, drawn.number, baud, drawn.name};
    return {port, drawn.number, baud};
  }
#endif
  // A pinned 7 beats a fallback of 3; a pinned 0 yields 3.
  return {port, pinned ? pinned : fallback, baud};
}

bool ProvisionRecord::NotProvisioned([[maybe_unused]] long long batch, [[maybe_unused]] std::vector<int>& numbers) {
#ifdef QUILLON_HAVE_LEDGER
  if (!ledger_) return false;
  try {
    numbers = ledger_->batch->NotProvisioned(batch);
    return true;
  } catch (const ledger::LedgerError& e) {
    std::cerr << e.what() << std::endl;
  }
#endif
  return false;
}

bool ProvisionRecord::Write(const provision::ProvisionReport& report) {
  bool ok = true;
  if (!reportPath_.empty()) {
    std::string error;
    ok = provision::WriteReportFile(reportPath_, report, error);
    // reportOk_ holds the last outcome, so fail, fail, success, fail prints the first and the last
    // failure.
    if (!ok && reportOk_)
      std::cerr << FormatText(texts::kReportNotWrittenFormat, reportPath_.c_str(), error.c_str()) << std::endl;
    reportOk_ = ok;
  }
#ifdef QUILLON_HAVE_LEDGER
  if (ledger_) {
    std::string error;
    const bool recorded = ledger_->batch->Record(report, ending_, error);
    if (!recorded && ledger_->ok) std::cerr << FormatText(texts::kLedgerNotWrittenFormat, error.c_str()) << std::endl;
    ledger_->ok = recorded;
    // The ledger is written even when the report failed, and its success does not hide that
    // failure.
    ok = ok && recorded;
  }
#endif
  return ok;
}

}  // namespace quillon::cli
