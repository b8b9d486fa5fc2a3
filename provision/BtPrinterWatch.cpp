/*
 * Runs Bluetooth searches on a worker thread and hands their results to the polling thread through
 * rounds_, guarded by mutex_. Search appends one entry per round; Poll swaps the queue out and
 * calls the hooks on its own thread, so arrivals_, indexes_ and failing_ need no lock as long as
 * one thread polls.
 */
#include "provision/BtPrinterWatch.h"

#include <chrono>

#include "ports/bluetooth/BluetoothStack.h"

namespace quillon::provision {

BtPrinterWatch::BtPrinterWatch(std::string radio, std::string printerName, Hooks hooks, int multiplier)
    : hooks_(std::move(hooks)), arrivals_(std::move(printerName), [this](const std::string& port) {
        const auto index = indexes_.find(port);
        // An outcome of none, for a printer that has not ended, is not equal to false, so only one
        // that ended unprovisioned is taken again.
        return index != indexes_.end() && hooks_.outcome(index->second) == false;
      }) {
  thread_ = std::thread([this, radio = std::move(radio), multiplier] { Search(radio, multiplier); });
}

BtPrinterWatch::~BtPrinterWatch() {
  Stop();
  thread_.join();
}

void BtPrinterWatch::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = true;
  stopped_.notify_all();
}

void BtPrinterWatch::Search(const std::string& radio, int multiplier) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // Released during the search, which lasts seconds, so Poll and Stop need not wait for it.
    lock.unlock();
    auto devices = BluetoothStack().InquireDevices(radio, BtSearchFlags{}, multiplier);
    lock.lock();
    const bool searched = devices.has_value();
    rounds_.push_back(std::move(devices));
    if (!searched) stopped_.wait_for(lock, std::chrono::milliseconds(kRetryMs), [this] { return stop_; });
  }
}

void BtPrinterWatch::Poll() {
  std::vector<std::optional<std::vector<RemoteDev>>> rounds;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rounds.swap(rounds_);
  }
  for (const auto& devices : rounds) {
    if (!devices) {
      if (!failing_) hooks_.searchFailed();
      failing_ = true;
      continue;
    }
    failing_ = false;
    const BtArrivals::Seen seen = arrivals_.Round(*devices);
    for (const auto& stranger : seen.ignored) hooks_.ignored(stranger.port, stranger.name);
    for (const std::string& port : seen.taken)
      if (const auto index = hooks_.take(port)) indexes_[port] = *index;
  }
}

}  // namespace quillon::provision
