#pragma once
// One printer through a plan: its own link, every step in order, stopping at the first that
// fails. Several of these run at once, one per printer, sharing nothing but the log.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "provision/PrinterControl.h"
#include "provision/ProvisionPlan.h"
#include "provision/ProvisionReport.h"

namespace quillon::provision {

// Who a line of output is about: the port, the number and the name the plan gives it (empty
// when the plan names no printer).
struct PrinterLabel {
  std::string port;
  int number = 0;
  std::string name;
};

// What a run tells as it goes. Calls come from the printers' threads; an implementation keeps
// them apart itself.
class ProvisionOutput {
 public:
  virtual ~ProvisionOutput() = default;
  virtual void PrinterStarted(const PrinterLabel&) {}
  virtual void StepStarted(const PrinterLabel& printer, const std::string& step) = 0;
  // After each block a download step's printer accepted, of `total`.
  virtual void Progress(const PrinterLabel&, const std::string& /*step*/, int /*blocks*/, int /*total*/) {}
  virtual void StepEnded(const PrinterLabel& printer, const StepResult& step) = 0;
  // What the printer's link and steps said on the way (messages, the parameter log).
  virtual void Said(const PrinterLabel& printer, const std::string& text) = 0;
  virtual void PrinterEnded(const PrinterLabel&, const PrinterResult&) {}
};

struct PrinterTask {
  std::string port;    // a serial device, "bt:ADDRESS" or "usb:PATH"
  int number = 1;      // {n} in the plan's values
  std::uint32_t baud;  // the serial rate the printer listens at before the plan runs
  // Set when the printer is not to be touched: the ledger has it as `number` already, under
  // this name, and the plan refuses printers provisioned before.
  std::optional<std::string> provisionedAs = std::nullopt;
};

// What the printer has done so far, after each of its steps (finished still false).
using PrinterProgress = std::function<void(const PrinterResult&)>;

// Runs the plan on the printer. Stopped between steps, the run ends there: the printer is
// reported as not provisioned, with the steps it did not get to; cancelled, its transfer ends
// at the next block too.
PrinterResult ProvisionPrinter(const ProvisionPlan& plan, const PrinterTask& task, ProvisionOutput& out,
                               PrinterControl& control, const PrinterProgress& progress = {});

// The name the plan's [set] gives the printer; empty when it names none.
std::string PrinterName(const ProvisionPlan& plan, const PrinterTask& task);

}  // namespace quillon::provision
