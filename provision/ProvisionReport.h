#pragma once
// What a provisioning run did to each printer, as a summary table for the terminal and as
// the JSON report: {"ok", "printers": [{"port", "name", "ok", "finished", "seconds", "steps": [...]}]}.
#include <string>
#include <vector>

namespace quillon::provision {

struct StepResult {
  std::string step;
  bool ok = false;
  double seconds = 0;
  std::string message;
};

struct PrinterResult {
  std::string port;
  std::string name;  // the Bluetooth name it was given; empty when the plan sets none
  bool ok = false;
  // False for a printer still running or waiting when the report was written (a report
  // written as printers end, or as a signal ends the run).
  bool finished = false;
  double seconds = 0;
  std::vector<StepResult> steps;
};

struct ProvisionReport {
  std::vector<PrinterResult> printers;
  // True when every printer succeeded (a watch that saw none has nothing that failed).
  bool Ok() const;
};

std::string ReportJson(const ProvisionReport& report);
// One row per printer: PASS or FAIL, port, name, seconds, and the failed step's message, in
// 80 columns; a row too wide for the message beside it puts it on a line of its own.
std::string SummaryTable(const ProvisionReport& report);

// The message of the step that stopped a printer, or else of its last one.
std::string Outcome(const std::vector<StepResult>& steps);

// Seconds with one decimal and a point, whatever the locale.
std::string SecondsText(double seconds);

// Text as a JSON string literal, quotes included; control characters escaped.
std::string JsonString(const std::string& text);

}  // namespace quillon::provision
