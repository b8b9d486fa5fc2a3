/*
 * Shows a run as scrolling lines with progress bars kept below them on stderr. Progress stores one
 * transfer per port; Print erases the drawn bars, writes its line and draws the bars again. One
 * mutex guards the transfers and the count of drawn bars; Print, EraseBars and DrawBars do not
 * lock it themselves, so their callers must hold it. Where the cursor cannot be moved, progress
 * comes as occasional lines instead.
 */
#include "cli/ProvisionTerminal.h"

#include <chrono>
#include <iostream>

#include "base/TextFormat.h"
#include "cli/CliTexts.h"
#include "cli/ControlBytes.h"
#include "cli/PlatformApp.h"
#include "provision/ProvisionTexts.h"
#include "provision/TextColumns.h"

namespace quillon::cli {
namespace {

constexpr int kBarWidth = 20;
// One less than the usual 80, so a full bar never wraps the cursor onto the next line.
constexpr std::size_t kBarColumns = 79;

}  // namespace

std::string PrinterLabelText(const provision::PrinterLabel& printer) {
  if (printer.name.empty()) return printer.port;
  return FormatText(texts::kPrinterLabelFormat, printer.name.c_str(), printer.port.c_str());
}

ProvisionTerminal::ProvisionTerminal(bool verbose, std::ostream& results)
    : verbose_(verbose), results_(results), barsOnTerminal_(ErrorsRedrawInPlace()) {}

void ProvisionTerminal::StepStarted(const provision::PrinterLabel& printer, const std::string& step) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Drops the bar of this port's previous step before Print redraws; other ports keep theirs.
  transfers_.erase(printer.port);
  Print(std::cerr, FormatText(texts::kStepStartedFormat, PrinterLabelText(printer).c_str(), step.c_str()));
}

void ProvisionTerminal::Progress(const provision::PrinterLabel& printer, const std::string& step, int blocks,
                                 int total) {
  // Guards the division below; a transfer of unknown size shows no progress.
  if (total <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Transfer& t = transfers_[printer.port];
  t.pace.BlockAccepted(blocks, std::chrono::steady_clock::now());
  // Capping blocks at total keeps the result within 100, and 100LL widens the product before it
  // can overflow an int: 150 of 600 gives 25.
  const int percent = static_cast<int>(100LL * std::min(blocks, total) / total);
  const std::string rate = FormatRate(t.pace.BytesPerSecond());
  const std::string label = PrinterLabelText(printer);
  if (!barsOnTerminal_) {
    // Prints only on entering a new tens band: after 12 is shown, 19 stays silent and 20 prints.
    // The first band, 0 to 9, prints nothing.
    if (percent / 10 <= std::max(t.shownPercent, 0) / 10) return;
    t.shownPercent = percent;
    Print(std::cerr,
          FormatText(texts::kStepProgressFormat, label.c_str(), step.c_str(), percent, blocks, total, rate.c_str()));
    return;
  }
  // Redraws only when the whole percent changes, so the rate and time left on the bar refresh no
  // more often than that.
  if (percent == t.shownPercent) return;
  t.shownPercent = percent;
  // Rounds down: 37 percent gives 7 filled cells and 13 dots; only 100 fills the bar.
  const int filled = kBarWidth * percent / 100;
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  // The bar must stay on one row, since EraseBars goes up exactly one row for each bar.
  t.bar = provision::FitToColumns(FormatText(texts::kStepBarFormat, label.c_str(), step.c_str(), bar.c_str(), percent,
                                             rate.c_str(), FormatTimeLeft(t.pace.TimeLeft()).c_str()),
                                  kBarColumns);
  EraseBars();
  DrawBars();
}

void ProvisionTerminal::StepEnded(const provision::PrinterLabel& printer, const provision::StepResult& step) {
  const char* outcome = step.ok ? texts::kStepOkWord : texts::kStepFailedWord;
  std::string line =
      FormatText(texts::kStepEndedFormat, PrinterLabelText(printer).c_str(), step.step.c_str(), outcome, step.seconds);
  if (!step.message.empty() && step.message != provision::texts::kStepOk)
    line += texts::kStepMessageLead + step.message;
  std::lock_guard<std::mutex> lock(mutex_);
  // Erased before printing, or Print would draw the finished step's bar again below its result.
  transfers_.erase(printer.port);
  Print(results_, line);
}

void ProvisionTerminal::Said(const provision::PrinterLabel& printer, const std::string& text) {
  if (!verbose_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the printer's own text is escaped; a cursor order inside it would upset the place
  // EraseBars counts from.
  Print(std::cerr, FormatText(texts::kPrinterSaidFormat, PrinterLabelText(printer).c_str()) + ShowControlBytes(text));
}

void ProvisionTerminal::Note(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Print(std::cerr, text);
}

void ProvisionTerminal::Stopping(const std::vector<provision::RunningStep>& waiting) {
  std::lock_guard<std::mutex> lock(mutex_);
  Print(std::cerr, texts::kStoppingAfterStep);
  for (const provision::RunningStep& r : waiting)
    Print(std::cerr, FormatText(texts::kWaitingForFormat, PrinterLabelText(r.printer).c_str(),
                                r.step.empty() ? texts::kBetweenSteps : r.step.c_str()));
}

void ProvisionTerminal::Results(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With the transfers cleared first, no later redraw brings old bars back under the results.
  transfers_.clear();
  EraseBars();
  results_ << text << std::flush;
}

void ProvisionTerminal::Print(std::ostream& os, const std::string& line) {
  EraseBars();
  os << line << std::endl;
  DrawBars();
}

// Relies on the cursor still being where DrawBars left it, so other output has to go through Print
// or erase the bars first.
void ProvisionTerminal::EraseBars() {
  if (!barsDrawn_) return;
  std::string erase;
  // Up one line and clear it, for each bar: the cursor stands below the last one.
  for (std::size_t i = 0; i < barsDrawn_; ++i) erase += "\x1b[1A\x1b[2K";
  std::cerr << erase << std::flush;
  barsDrawn_ = 0;
}

// Adds to barsDrawn_ rather than setting it, so call EraseBars first, which resets it to zero;
// otherwise the old bars stay on screen above the new ones.
void ProvisionTerminal::DrawBars() {
  if (!barsOnTerminal_) return;
  std::string text;
  for (const auto& [port, t] : transfers_) {
    if (t.bar.empty()) continue;
    text += t.bar + "\n";
    ++barsDrawn_;
  }
  if (!text.empty()) std::cerr << text << std::flush;
}

}  // namespace quillon::cli
