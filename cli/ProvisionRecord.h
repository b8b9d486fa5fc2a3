#pragma once
// Where a provisioning run is kept as it goes: the JSON report, written whole each time, and
// the ledger, which also gives each printer its number.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "provision/ProvisionPlan.h"
#include "provision/ProvisionPrinter.h"
#include "provision/ProvisionReport.h"

namespace quillon::cli {

class ProvisionRecord {
 public:
  explicit ProvisionRecord(std::string reportPath);
  ~ProvisionRecord();
  ProvisionRecord(const ProvisionRecord&) = delete;
  ProvisionRecord& operator=(const ProvisionRecord&) = delete;

  // Opens the ledger (a file, or empty for the station's default) and begins the batch.
  // False, with the reason told on stderr, when it cannot be used.
  bool OpenLedger(const std::string& where, const provision::ProvisionPlan& plan);
  // The next printer, with its number: `pinned` when not 0, else from the ledger, or
  // `fallback` without one; or the printer the ledger refuses, with its earlier number.
  // Throws a std::runtime_error when the ledger cannot give one.
  provision::PrinterTask Task(const std::string& port, std::uint32_t baud, int lowest, int fallback, int pinned = 0);
  // The numbers of a batch's printers not provisioned (0: the station's last such batch);
  // false without a ledger.
  bool NotProvisioned(long long batch, std::vector<int>& numbers);
  // The run as it stands, into the report and the ledger; a failure is told once until a
  // write succeeds again. False when either could not be written.
  bool Write(const provision::ProvisionReport& report);
  // From now on, printers that have not finished are written as left unfinished.
  void Ending() { ending_ = true; }

 private:
  struct Ledger;
  const std::string reportPath_;
  std::unique_ptr<Ledger> ledger_;
  std::atomic<bool> ending_{false};
  bool reportOk_ = true;
};

}  // namespace quillon::cli
