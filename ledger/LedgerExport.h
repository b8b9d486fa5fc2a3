#pragma once
// The ledger's printers as an engineer reads them (a table, one printer in full) and as a
// delivery list or a script takes them (CSV, JSON).
#include <string>
#include <vector>

#include "ledger/Ledger.h"

namespace quillon::ledger {

// One line per printer: number, name, state, identity, port, station, batch, when it ended.
std::string PrinterTable(const std::vector<PrinterRecord>& printers);
// Everything the ledger holds of each printer, steps and files included.
std::string PrinterDetails(const std::vector<PrinterRecord>& printers);
// A header line, then one line per printer (RFC 4180 quoting); the PIN is only "yes" or "no".
std::string PrintersCsv(const std::vector<PrinterRecord>& printers);
// An array of objects, one per printer, with its steps and files.
std::string PrintersJson(const std::vector<PrinterRecord>& printers);

}  // namespace quillon::ledger
