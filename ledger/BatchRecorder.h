#pragma once
// One provisioning run in the ledger: its batch, a number drawn for each printer as it is
// added, and each printer's row kept up with what the run has done.
#include <string>
#include <vector>

#include "ledger/Ledger.h"
#include "provision/ProvisionPlan.h"

namespace quillon::ledger {

class BatchRecorder {
 public:
  // Begins the batch: the plan's path and sha256, each file's, this tool's version.
  BatchRecorder(Ledger& ledger, const provision::ProvisionPlan& plan, const std::string& toolVersion);
  ~BatchRecorder();
  BatchRecorder(const BatchRecorder&) = delete;
  BatchRecorder& operator=(const BatchRecorder&) = delete;

  // The number of the next printer added to the run: `number` when one is asked for, else
  // one drawn; or, when the plan refuses printers provisioned before, the refusal, and the
  // printer's row is left as it was. Throws LedgerError.
  Drawn Draw(const std::string& port, int lowest, int number = 0);
  // The numbers of the printers of a batch not provisioned (0: the station's last such batch).
  std::vector<int> NotProvisioned(long long batch);
  // Brings the rows of the printers whose state changed up to `report` (its printers in the
  // order they were drawn). `ending`: the run ends now, and a printer that did not finish is
  // recorded so. False when the ledger refused a write (told once in `error`).
  bool Record(const provision::ProvisionReport& report, bool ending, std::string& error);

  long long Batch() const { return batch_; }

 private:
  struct Written {
    std::size_t steps = 0;
    bool finished = false;
    bool ended = false;
    bool refused = false;  // its row is an earlier run's, not this one's
  };

  Ledger& ledger_;
  const std::string station_;
  const bool pinGiven_;
  const bool refuseKnown_;
  const LinkSettings link_;
  long long batch_ = 0;
  std::vector<int> numbers_;
  std::vector<Written> written_;
};

// The printer's own identity where its link has one: the address of a Bluetooth printer, the
// serial number of a USB one (none when the device reports none). `usb:` alone is the printer
// with the settings' IDs.
std::string IdentityOf(const std::string& port, const LinkSettings& settings);

}  // namespace quillon::ledger
