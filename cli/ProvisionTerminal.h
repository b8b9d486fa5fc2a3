#pragma once
// A provisioning run on the terminal: a line as each printer's step starts (stderr) and ends
// (the results stream), download progress per printer, and what the printers said with
// --verbose. On a terminal the downloads under way are bars at the bottom, redrawn in place;
// elsewhere (a log, CI) each printer's download gets a line per tenth.
#include <iosfwd>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "download/TransferPace.h"
#include "provision/ProvisionPrinter.h"
#include "provision/RunningSteps.h"

namespace quillon::cli {

class ProvisionTerminal : public provision::ProvisionOutput {
 public:
  // `results` takes the step ends and the summary: stdout, or stderr when stdout carries events.
  ProvisionTerminal(bool verbose, std::ostream& results);

  void StepStarted(const provision::PrinterLabel& printer, const std::string& step) override;
  void Progress(const provision::PrinterLabel& printer, const std::string& step, int blocks, int total) override;
  void StepEnded(const provision::PrinterLabel& printer, const provision::StepResult& step) override;
  void Said(const provision::PrinterLabel& printer, const std::string& text) override;

  void Note(const std::string& text);
  // The answer to the first Ctrl-C: what the run still waits for.
  void Stopping(const std::vector<provision::RunningStep>& waiting);
  // The summary table (or any closing text) after the bars are gone.
  void Results(const std::string& text);

 private:
  struct Transfer {
    TransferPace pace;
    int shownPercent = -1;
    std::string bar;
  };

  // Each with the mutex held.
  void Print(std::ostream& os, const std::string& line);
  void EraseBars();
  void DrawBars();

  const bool verbose_;
  std::ostream& results_;
  const bool barsOnTerminal_;
  std::mutex mutex_;
  std::map<std::string, Transfer> transfers_;  // by port
  std::size_t barsDrawn_ = 0;
};

// "SHOP-001 (/dev/ttyUSB0)", or the port alone.
std::string PrinterLabelText(const provision::PrinterLabel& printer);

}  // namespace quillon::cli
