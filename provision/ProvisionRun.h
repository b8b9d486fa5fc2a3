#pragma once
// Many printers through one plan at once: each on its own thread and link, at most `jobs` at
// a time, in the order they were given or arrived.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "provision/ProvisionPrinter.h"

namespace quillon::provision {

class ProvisionRun {
 public:
  // Handed what every printer has done so far, in the order printers were added.
  using Published = std::function<void(const ProvisionReport&)>;

  // jobs: how many printers run at once; 0 for no limit. `published` is called each time a
  // printer ends (on its thread) and on Publish(); calls never overlap, and each sees a
  // state at least as new as the one before.
  ProvisionRun(const ProvisionPlan& plan, ProvisionOutput& out, int jobs, Published published = {});
  ~ProvisionRun();  // waits for the printers that run
  ProvisionRun(const ProvisionRun&) = delete;
  ProvisionRun& operator=(const ProvisionRun&) = delete;

  // Queues a printer; it starts as soon as fewer than `jobs` run. Its index in the report.
  std::size_t Add(PrinterTask task);
  // Whether the printer at the index was provisioned, once it has ended.
  std::optional<bool> Outcome(std::size_t index) const;
  // Lets the running printers end after their current step and starts no queued one; those
  // are reported as not run. Safe to call from any thread.
  void Stop();
  // As Stop, and the transfers under way end at their next block with their CANs.
  void Cancel();
  // Waits until no printer runs; false when some still do after `timeout`.
  bool WaitForRunning(std::chrono::milliseconds timeout);
  // Waits until every printer added has ended; their results in the order they were added.
  ProvisionReport Finish();
  // How many printers have been added.
  int Added() const;
  // Calls `published` now with what every printer has done so far, the running included.
  void Publish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillon::provision
