#pragma once
// One printer through a plan: its own link, every step in order, stopping at the first that
// fails. Several of these run at once, one per printer, sharing nothing but the log.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "provision/ProvisionPlan.h"
#include "provision/ProvisionReport.h"

namespace quillon::provision {

// What a run tells as it goes. Calls come from the printers' threads; an implementation keeps
// them apart itself.
class ProvisionOutput {
 public:
  virtual ~ProvisionOutput() = default;
  virtual void StepStarted(const std::string& port, const std::string& step) = 0;
  virtual void StepEnded(const std::string& port, const StepResult& step) = 0;
  // What the printer's link and steps said on the way (messages, the parameter log).
  virtual void Said(const std::string& port, const std::string& text) = 0;
};

struct PrinterTask {
  std::string port;    // a serial device, "bt:ADDRESS" or "usb:PATH"
  int number = 1;      // {n} in the plan's values
  std::uint32_t baud;  // the serial rate the printer listens at before the plan runs
};

// What the printer has done so far, after each of its steps (finished still false).
using PrinterProgress = std::function<void(const PrinterResult&)>;

// Runs the plan on the printer. `stop` set between steps ends the run there: the printer is
// reported as not provisioned, with the steps it did not get to.
PrinterResult ProvisionPrinter(const ProvisionPlan& plan, const PrinterTask& task, ProvisionOutput& out,
                               const std::atomic<bool>& stop, const PrinterProgress& progress = {});

}  // namespace quillon::provision
