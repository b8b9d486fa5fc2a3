#pragma once
// The record of every printer a station provisions, and where its numbers come from: one
// interface, one schema, whatever database holds it.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "provision/ProvisionReport.h"

namespace quillon::ledger {

// A database that cannot be opened, read or written; the text says which and why.
class LedgerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A ledger this build cannot reach at all (a PostgreSQL address where libpq is not built in):
// a mistake in how the program was called, not a failure of the ledger.
class LedgerUnsupported : public LedgerError {
 public:
  using LedgerError::LedgerError;
};

struct FileRecord {
  std::string step;  // font, logo, firmware
  std::string path;
  std::string sha256;
};

struct BatchStart {
  std::string station;
  std::string planPath;
  std::string planSha256;
  std::string toolVersion;
  std::vector<FileRecord> files;
};

struct DrawRequest {
  std::string station;
  std::string port;
  std::string identity;  // the printer's own (a Bluetooth address); empty when the link has none
  bool pinGiven = false;
  int lowest = 1;  // no number below this one is drawn
  int number = 0;  // this number, not a new one: a retry, or a number pinned to a port
  // A printer whose identity the ledger has is refused rather than given its number again,
  // unless that very number is asked for (a retry of it).
  bool refuseKnown = false;
};

struct Drawn {
  int number = 0;
  // Refused (refuseKnown): the ledger has the printer as `number`, named `name`; nothing was written.
  bool refused = false;
  std::string name;
};

enum class PrinterState { Running, Ok, Failed, Unfinished };
const char* StateName(PrinterState state);

struct PrinterUpdate {
  int number = 0;
  provision::PrinterResult result;
  PrinterState state = PrinterState::Running;
};

// A printer as the ledger holds it, with the batch it was last provisioned in.
struct PrinterRecord {
  int number = 0;
  long long batch = 0;
  std::string station;
  std::string port;
  std::string identity;
  std::string name;
  bool pinGiven = false;
  std::string state;
  std::string started;  // UTC, ISO 8601
  std::string ended;    // empty while running
  std::vector<provision::StepResult> steps;
  std::string planPath;
  std::string planSha256;
  std::string toolVersion;
  std::vector<FileRecord> files;
};

struct PrinterFilter {
  std::optional<long long> batch;
  std::optional<int> number;
  bool failedOnly = false;  // every state but ok
};

class Ledger {
 public:
  virtual ~Ledger() = default;
  // A new batch: one provisioning run of one plan. Its id.
  virtual long long BeginBatch(const BatchStart& start) = 0;
  virtual void EndBatch(long long batch) = 0;
  // In one transaction: the number of the printer about to be provisioned, recorded as
  // running in the batch. A number asked for is that printer's again (or taken, when never
  // drawn); a printer whose identity is known gets its number again; any other the next never
  // drawn, across every station that shares the ledger.
  virtual Drawn Draw(long long batch, const DrawRequest& request) = 0;
  int DrawNumber(long long batch, const DrawRequest& request) { return Draw(batch, request).number; }
  // The numbers of the batch's printers not provisioned (failed or left unfinished), lowest
  // first. Batch 0: the station's last batch that has any.
  virtual std::vector<int> NotProvisioned(long long batch, const std::string& station) = 0;
  // What the printers with these numbers have done so far, in one transaction.
  virtual void Record(const std::vector<PrinterUpdate>& updates) = 0;
  void Record(int number, const provision::PrinterResult& result, PrinterState state) {
    Record({PrinterUpdate{number, result, state}});
  }
  // The printers that match, by number.
  virtual std::vector<PrinterRecord> Printers(const PrinterFilter& filter) = 0;
};

// A PostgreSQL database when `where` is a postgresql:// or postgres:// URI (shared by the
// stations of a line); else the SQLite file at `where`, made with its folder when missing.
// Throws LedgerError, whose text never holds the URI's password.
std::unique_ptr<Ledger> OpenLedger(const std::string& where);

// One file per station in the user's data folder (see UserDataDir), named in UTF-8.
std::string DefaultLedgerPath();

// This machine's name in UTF-8, as the ledger tells stations apart.
std::string StationName();

// Now, in UTC, as 2026-12-17T18:30:05Z.
std::string UtcNow();

}  // namespace quillon::ledger
