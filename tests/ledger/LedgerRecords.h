#pragma once
// Two printers as the ledger gives them back, with the characters that exports must keep.
#include <vector>

#include "ledger/Ledger.h"

namespace quillon::ledger {

inline std::vector<PrinterRecord> SamplePrinters() {
  PrinterRecord a;
  a.number = 7;
  a.name = "KIOSK, \"east\" #7";
  a.state = "ok";
  a.identity = "bt:00:1B:35:0A:BC:DE";
  a.pinGiven = true;
  a.steps = {{"set", true, 1.25, "ok"}};
  PrinterRecord b;
  b.number = 8;
  b.name = "\xe5\x8f\xb0-8";  // CJK
  b.state = "failed";
  b.steps = {{"set", true, 1.0, "ok"}, {"font", false, 2.0, "Read COM failed!"}};
  return {a, b};
}

}  // namespace quillon::ledger
