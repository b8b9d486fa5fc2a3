#pragma once
// How a run steers its printers from outside their threads: stop after the current step, or
// also cut the running transfers short. A transfer only ends through its link's cancel flag,
// so each printer hands its link in while it has one.
#include <atomic>
#include <mutex>
#include <set>

#include "ports/Link.h"

namespace quillon::provision {

class PrinterControl {
 public:
  // No printer starts another step.
  void Stop() { stop_ = true; }
  // As Stop, and every transfer under way sends its CANs and ends at the next block.
  void Cancel();
  bool Stopped() const { return stop_.load(); }
  bool Cancelled() const { return cancel_.load(); }

  void Attach(Link& link);
  void Detach(Link& link);
  // Clears the link's cancel flag for a new transfer, unless the run was cancelled meanwhile.
  void ArmForTransfer(Link& link) const;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::set<Link*> links_;
};

}  // namespace quillon::provision
