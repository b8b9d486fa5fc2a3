/*
 * Runs one thread per port that goes round from answer to start, outcome, silence and back. The
 * threads sleep in Pause, which also tells them to end: Stop sets the flag under the mutex, wakes
 * them and joins them.
 */
#include "provision/PresenceWatch.h"

namespace quillon::provision {

void PresenceWatch::Watch(const std::string& port) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Once stopped, no thread may be added, since Stop has already taken the list it joins.
  if (stop_ || !ports_.insert(port).second) return;
  threads_.emplace_back([this, port] { WatchPort(port); });
}

void PresenceWatch::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // Taken out under the lock but joined without it, because a thread waking in Pause needs the
    // mutex to finish.
    threads.swap(threads_);
  }
  stopped_.notify_all();
  for (std::thread& t : threads) t.join();
}

bool PresenceWatch::Pause() {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stopped_.wait_for(lock, timing_.poll, [this] { return stop_; });
}

void PresenceWatch::WatchPort(const std::string& port) {
  using Clock = std::chrono::steady_clock;
  while (Pause()) {
    if (!hooks_.answers(port)) continue;
    const std::optional<std::size_t> index = hooks_.start(port);
    std::optional<bool> ok;
    // Without an index there is no outcome to wait for and ended is not called, but the silence is
    // still awaited, so a refused printer is not started again at every poll.
    while (index && !(ok = hooks_.outcome(*index)))
      if (!Pause()) return;
    if (ok) hooks_.ended(port, *ok);
    // The same printer until it has been silent for a while.
    auto lastAnswer = Clock::now();
    while (Clock::now() - lastAnswer < timing_.silence) {
      if (!Pause()) return;
      if (hooks_.answers(port)) lastAnswer = Clock::now();
    }
    hooks_.gone(port);
  }
}

}  // namespace quillon::provision
