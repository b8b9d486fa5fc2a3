#include "provision/PrinterControl.h"

#include "download/DownloadJob.h"

namespace quillon::provision {

void PrinterControl::Cancel() {
  stop_ = true;
  cancel_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  for (Link* link : links_) RequestCancel(*link);
}

void PrinterControl::Attach(Link& link) {
  std::lock_guard<std::mutex> lock(mutex_);
  links_.insert(&link);
}

void PrinterControl::Detach(Link& link) {
  std::lock_guard<std::mutex> lock(mutex_);
  links_.erase(&link);
}

void PrinterControl::ArmForTransfer(Link& link) const {
  // Cleared before cancel_ is read: a Cancel() in between either sees the link still set by
  // its own store or is seen here.
  link.Cancel() = false;
  if (cancel_.load()) RequestCancel(link);
}

}  // namespace quillon::provision
