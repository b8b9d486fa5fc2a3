/*
 * Runs queued printers on threads of their own and gathers their results. Add appends a task, an
 * unfinished result and a queue entry under one index, and StartWhatFits turns queue entries into
 * threads while there is room. Each thread goes through RunOne, which stores progress, publishes,
 * and then starts the next in line. One mutex guards the queue, results, threads and running
 * count, and every wait is on the one condition variable. Finish, which the destructor also calls,
 * joins what is left.
 */
#include "provision/ProvisionRun.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace quillon::provision {

struct ProvisionRun::State {
  State(const ProvisionPlan& p, ProvisionOutput& o, int j, Published pub)
      : plan(p), out(o), jobs(j), published(std::move(pub)) {}

  // Held by reference, as is the output, so both must outlive the run and its threads.
  const ProvisionPlan& plan;
  ProvisionOutput& out;
  const int jobs;
  const Published published;
  // Held across a snapshot and its publication, so that an older one never follows a newer.
  std::mutex publishing;
  PrinterControl control;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::size_t> queued;  // indexes into results
  std::vector<PrinterTask> tasks;
  std::vector<PrinterResult> results;
  std::map<std::size_t, std::thread> threads;  // by index, until they end
  // The thread that ended last: the next to end joins it, so a long watch holds at most one
  // ended thread's stack, not one per printer.
  std::thread ended;
  int running = 0;

  // Starts queued printers while there is room; the lock is held.
  void StartWhatFits() {
    // With jobs = 2 and three printers added, indexes 0 and 1 start and 2 stays queued until one
    // of them ends and brings running down to 1.
    while (!queued.empty() && (jobs <= 0 || running < jobs)) {
      const std::size_t index = queued.front();
      queued.pop_front();
      ++running;
      threads.emplace(index, std::thread([this, index] { RunOne(index); }));
    }
  }

  void RunOne(std::size_t index) {
    PrinterTask task;
    {
      // A copy, because Add may grow the vector and move its elements while this printer runs.
      std::lock_guard<std::mutex> lock(mutex);
      task = tasks[index];
    }
    const auto progress = [this, index](const PrinterResult& soFar) {
      std::lock_guard<std::mutex> lock(mutex);
      results[index] = soFar;
    };
    PrinterResult result = ProvisionPrinter(plan, task, out, control, progress);
    {
      std::lock_guard<std::mutex> lock(mutex);
      results[index] = std::move(result);
    }
    // Comes before running is lowered, so Finish cannot return while a printer's last publication
    // is still under way.
    Publish();
    std::thread before;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // A thread cannot join itself, so it leaves its own handle in ended and takes its
      // predecessor's to join. That join comes after the lock is released.
      before = std::move(ended);
      const auto self = threads.find(index);
      ended = std::move(self->second);
      threads.erase(self);
      --running;
      if (!control.Stopped()) StartWhatFits();
      changed.notify_all();
    }
    if (before.joinable()) before.join();
  }

  ProvisionReport Snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    ProvisionReport report;
    report.printers = results;
    return report;
  }

  void Publish() {
    if (!published) return;
    // Lock order is publishing, then mutex inside Snapshot. The callback runs without mutex, so it
    // may call Outcome or Added, but calling Publish from it would deadlock.
    std::lock_guard<std::mutex> lock(publishing);
    published(Snapshot());
  }
};

ProvisionRun::ProvisionRun(const ProvisionPlan& plan, ProvisionOutput& out, int jobs, Published published)
    : state_(std::make_unique<State>(plan, out, jobs, std::move(published))) {}

ProvisionRun::~ProvisionRun() {
  Stop();
  Finish();
}

std::size_t ProvisionRun::Add(PrinterTask task) {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.tasks.push_back(task);
  PrinterResult notRun;
  notRun.port = task.port;
  s.results.push_back(std::move(notRun));
  s.queued.push_back(s.tasks.size() - 1);
  if (!s.control.Stopped()) s.StartWhatFits();
  return s.tasks.size() - 1;
}

std::optional<bool> ProvisionRun::Outcome(std::size_t index) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // An index that Add never returned makes at() throw std::out_of_range.
  const PrinterResult& result = state_->results.at(index);
  if (!result.finished) return std::nullopt;
  return result.ok;
}

void ProvisionRun::Stop() {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.control.Stop();
  s.changed.notify_all();
}

void ProvisionRun::Cancel() {
  State& s = *state_;
  s.control.Cancel();
  // Locking before the notification keeps it from falling between a waiter's check of its
  // condition and its sleep, where it would be lost.
  std::lock_guard<std::mutex> lock(s.mutex);
  s.changed.notify_all();
}

bool ProvisionRun::WaitForRunning(std::chrono::milliseconds timeout) {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.changed.wait_for(lock, timeout, [&s] { return s.running == 0; });
}

ProvisionReport ProvisionRun::Finish() {
  State& s = *state_;
  std::map<std::size_t, std::thread> threads;
  std::thread ended;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    // After a stop, queued printers no longer hold this up; their results stay unfinished.
    s.changed.wait(lock, [&s] { return s.running == 0 && (s.queued.empty() || s.control.Stopped()); });
    threads.swap(s.threads);
    ended = std::move(s.ended);
  }
  // Joined without the lock, which a thread still needs to leave RunOne.
  for (auto& [index, t] : threads) t.join();
  if (ended.joinable()) ended.join();
  return s.Snapshot();
}

void ProvisionRun::Publish() { state_->Publish(); }

int ProvisionRun::Added() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return static_cast<int>(state_->tasks.size());
}

}  // namespace quillon::provision
