#pragma once
// Holds a logo job's worker at one step until released, and records the steps it reaches. The
// state is shared with the hook, so it outlives whichever of test and worker ends last.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "logo/LogoJob.h"

namespace quillon::test {

class LogoJobGate {
 public:
  using Step = LogoJob::Step;

  explicit LogoJobGate(std::optional<Step> holdAt = std::nullopt) : s_(std::make_shared<State>()) {
    s_->holdAt = holdAt;
  }

  std::function<void(Step)> Hook() const {
    return [s = s_](Step step) {
      std::unique_lock<std::mutex> lock(s->mutex);
      s->steps.push_back(step);
      s->changed.notify_all();
      if (s->holdAt == step) s->changed.wait(lock, [&] { return s->released; });
      if (step == LogoJob::kRunEnd) {
        // Late on purpose: whoever did not wait for the worker would have freed what it uses.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lock.lock();
        ++s->ended;
        s->changed.notify_all();
      }
    };
  }

  bool Reached(Step step) const { return Count(step) > 0; }
  int Count(Step step) const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return static_cast<int>(std::count(s_->steps.begin(), s_->steps.end(), step));
  }
  // Waits until the worker has reached the step so many times; false after 10 s.
  bool WaitFor(Step step, int times = 1) const {
    std::unique_lock<std::mutex> lock(s_->mutex);
    return s_->changed.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::count(s_->steps.begin(), s_->steps.end(), step) >= times &&
             (step != LogoJob::kRunEnd || s_->ended >= times);
    });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->released = true;
    s_->changed.notify_all();
  }
  std::vector<Step> Steps() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->steps;
  }
  // Runs that have wholly ended, the late part of kRunEnd included.
  bool Ended() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->ended > 0;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Step> holdAt;
    bool released = false;
    int ended = 0;
    std::vector<Step> steps;
  };
  std::shared_ptr<State> s_;
};

}  // namespace quillon::test
