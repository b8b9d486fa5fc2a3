#pragma once
// The run as JSON Lines for a dashboard: one object per thing that happens, written and
// flushed at once. Every object has "event" and "time" (UTC); numbers never follow the
// locale; the PIN never appears.
//   batch_start   plan, printers (0 while watching), watch
//   printer_start port, number, name
//   step_start    port, number, name, step
//   progress      port, number, name, step, blocks, total, percent (at most once a tenth)
//   step_end      port, number, name, step, ok, seconds, message
//   printer_end   port, number, name, ok, seconds
//   presence      port, state ("answers", "pass", "fail" or "gone": a fixed port's printer)
//   interrupt     signal, action ("stop" or "end"), waiting: [{port, number, name, step}]
//   batch_end     ok, printers, provisioned
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "provision/ProvisionPrinter.h"
#include "provision/RunningSteps.h"

namespace quillon::provision {

class EventStream : public ProvisionOutput {
 public:
  explicit EventStream(std::ostream& to) : to_(to) {}

  void BatchStarted(const std::string& planPath, std::size_t printers, bool watch);
  void Interrupted(int signal, const char* action, const std::vector<RunningStep>& waiting);
  void BatchEnded(const ProvisionReport& report);
  void Presence(const std::string& port, const char* state);

  void PrinterStarted(const PrinterLabel& printer) override;
  void StepStarted(const PrinterLabel& printer, const std::string& step) override;
  void Progress(const PrinterLabel& printer, const std::string& step, int blocks, int total) override;
  void StepEnded(const PrinterLabel& printer, const StepResult& step) override;
  void Said(const PrinterLabel&, const std::string&) override {}
  void PrinterEnded(const PrinterLabel& printer, const PrinterResult& result) override;

  // False once a write has failed (a full disk, a reader gone).
  bool Good() const;

 private:
  void Write(const std::string& event, const std::string& fields);

  std::ostream& to_;
  mutable std::mutex mutex_;
  std::map<std::string, int> lastTenth_;  // by port, for the step under way
};

}  // namespace quillon::provision
