#pragma once
// Printers put on fixed ports one after another: on an adapter that stays plugged in the tty
// never goes away, so a printer is known by its answers. Each port is asked on a thread of
// its own until a printer answers; that printer is provisioned, its result shown until it
// stops answering, and the next one to answer is the next printer.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillon::provision {

class PresenceWatch {
 public:
  struct Hooks {
    std::function<bool(const std::string& port)> answers;
    // Adds the port's printer to the run: its index, or none when it cannot be provisioned.
    std::function<std::optional<std::size_t>(const std::string& port)> start;
    // Whether the printer at the index was provisioned, once it has ended.
    std::function<std::optional<bool>(std::size_t index)> outcome;
    std::function<void(const std::string& port, bool ok)> ended;
    std::function<void(const std::string& port)> gone;
  };
  struct Timing {
    std::chrono::milliseconds poll{250};
    // A printer is gone after this long without an answer: a printer busy printing its test
    // page is slow to answer, and a swap takes longer than this anyway.
    std::chrono::milliseconds silence{3000};
  };

  PresenceWatch(Hooks hooks, Timing timing) : hooks_(std::move(hooks)), timing_(timing) {}
  ~PresenceWatch() { Stop(); }
  PresenceWatch(const PresenceWatch&) = delete;
  PresenceWatch& operator=(const PresenceWatch&) = delete;

  // Starts watching the port; a port watched already is left as it is.
  void Watch(const std::string& port);
  // Ends every port's watch and waits for them; a printer being provisioned runs on.
  void Stop();

 private:
  void WatchPort(const std::string& port);
  // Sleeps one poll; false once stopped.
  bool Pause();

  const Hooks hooks_;
  const Timing timing_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::set<std::string> ports_;
  std::vector<std::thread> threads_;
};

}  // namespace quillon::provision
