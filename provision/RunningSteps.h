#pragma once
// Which printers are in which step right now: what a stop waits for.
#include <mutex>
#include <string>
#include <vector>

#include "provision/ProvisionPrinter.h"

namespace quillon::provision {

struct RunningStep {
  PrinterLabel printer;
  std::string step;  // empty between steps
};

class RunningSteps : public ProvisionOutput {
 public:
  void PrinterStarted(const PrinterLabel& printer) override;
  void StepStarted(const PrinterLabel& printer, const std::string& step) override;
  void StepEnded(const PrinterLabel& printer, const StepResult& step) override;
  void Said(const PrinterLabel&, const std::string&) override {}
  void PrinterEnded(const PrinterLabel& printer, const PrinterResult& result) override;

  // The printers that have started and not ended, in the order they started.
  std::vector<RunningStep> Now() const;

 private:
  RunningStep* Find(const PrinterLabel& printer);

  mutable std::mutex mutex_;
  std::vector<RunningStep> running_;
};

}  // namespace quillon::provision
