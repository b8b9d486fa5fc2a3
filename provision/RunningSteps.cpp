/*
 * Keeps a live list of printers at work, fed by the callbacks of a provisioning run. A printer
 * enters at its start, has its step set and cleared as steps come and go, and leaves at its end;
 * Now copies the list out under the same mutex.
 */
#include "provision/RunningSteps.h"

#include <algorithm>

namespace quillon::provision {

// The caller holds mutex_, and the pointer is good only until running_ next changes.
RunningStep* RunningSteps::Find(const PrinterLabel& printer) {
  // A port runs one printer at a time.
  const auto it = std::find_if(running_.begin(), running_.end(),
                               [&printer](const RunningStep& r) { return r.printer.port == printer.port; });
  return it == running_.end() ? nullptr : &*it;
}

void RunningSteps::PrinterStarted(const PrinterLabel& printer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A repeated start for a port leaves its entry and current step alone.
  if (!Find(printer)) running_.push_back({printer, {}});
}

void RunningSteps::StepStarted(const PrinterLabel& printer, const std::string& step) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A port that is not listed is ignored.
  if (RunningStep* r = Find(printer)) r->step = step;
}

void RunningSteps::StepEnded(const PrinterLabel& printer, const StepResult&) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (RunningStep* r = Find(printer)) r->step.clear();
}

void RunningSteps::PrinterEnded(const PrinterLabel& printer, const PrinterResult&) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(running_, [&printer](const RunningStep& r) { return r.printer.port == printer.port; });
}

std::vector<RunningStep> RunningSteps::Now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

}  // namespace quillon::provision
