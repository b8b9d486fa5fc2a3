#pragma once
// Many printers through one plan at once: each on its own thread and link, at most `jobs` at
// a time, in the order they were given or arrived.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "provision/ProvisionPrinter.h"

namespace quillon::provision {

class ProvisionRun {
 public:
  // jobs: how many printers run at once; 0 for no limit.
  ProvisionRun(const ProvisionPlan& plan, ProvisionOutput& out, int jobs);
  ~ProvisionRun();  // waits for the printers that run
  ProvisionRun(const ProvisionRun&) = delete;
  ProvisionRun& operator=(const ProvisionRun&) = delete;

  // Queues a printer; it starts as soon as fewer than `jobs` run.
  void Add(PrinterTask task);
  // Lets the running printers end after their current step and starts no queued one; those
  // are reported as not run. Safe to call from any thread.
  void Stop();
  // Waits until every printer added has ended; their results in the order they were added.
  ProvisionReport Finish();
  // How many printers have been added.
  int Added() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillon::provision
