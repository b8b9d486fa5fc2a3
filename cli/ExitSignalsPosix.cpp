#include "cli/ExitSignals.h"

#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "ports/serial/DeathBySignal.h"

namespace quillon::cli {
namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// How long the program may take to wind down after an ending signal before it is ended
// anyway: longer than a Bluetooth search and pairing, which cannot be stopped half-way.
constexpr time_t kWindDownSeconds = 30;

struct Scope {
  int id;
  void (*onSignal)(int);
  bool endAtOnce;
};

// Never destroyed: the signal thread may still use it while the program exits.
struct Registry {
  std::mutex mutex;
  std::vector<Scope> scopes;
  int lastId = 0;
  std::atomic<int> endingSignal{0};  // the signal to die of once the program has wound down
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

int NextSignal(const sigset_t& set, const timespec* timeout) {
  for (;;) {
    const int signal = timeout ? ::sigtimedwait(&set, nullptr, timeout) : ::sigwaitinfo(&set, nullptr);
    if (signal > 0 || errno != EINTR) return signal;
  }
}

// Runs the scopes' handlers; true when one of them asks for the end at once.
bool CallScopes(int signal, bool& interruptTaken) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  bool endAtOnce = false;
  for (auto it = registry.scopes.rbegin(); it != registry.scopes.rend(); ++it) {
    if (it->onSignal) it->onSignal(signal);
    endAtOnce = endAtOnce || it->endAtOnce;
  }
  // Ctrl-C within a scope that handles it is a request to stop, not the end of the program.
  interruptTaken = signal == SIGINT && !registry.scopes.empty() && !endAtOnce;
  return endAtOnce;
}

void ServeSignals() {
  const sigset_t set = EndingSignalSet();
  bool interruptSeen = false;
  for (;;) {
    const int signal = NextSignal(set, nullptr);
    if (signal <= 0) continue;
    bool interruptTaken = false;
    if (CallScopes(signal, interruptTaken)) ReleasePortsAndDie(signal);
    // The first Ctrl-C the work takes is a request to stop; the next signal is still told to
    // the work (a run may write its report first) and ends the program.
    if (interruptTaken && !interruptSeen) {
      interruptSeen = true;
      continue;
    }
    TheRegistry().endingSignal.store(signal);
    // A further signal, or a program that does not wind down in time, ends it at once.
    const timespec windDown{kWindDownSeconds, 0};
    const int again = NextSignal(set, &windDown);
    ReleasePortsAndDie(again > 0 ? again : signal);
  }
}

// At exit, after the program has closed its links: the status the signal asked for.
void DieOfEndingSignal() {
  if (const int signal = TheRegistry().endingSignal.load()) {
    std::fflush(nullptr);
    ReleasePortsAndDie(signal);
  }
}

}  // namespace

void ReleasePortsAndDie(int signal) { ReleaseExclusiveUseAndDie(signal); }

void InstallExitSignalHandlers() {
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = EndingSignalSet();
  // Every thread started from here on inherits the mask, so only the signal thread takes them.
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::atexit(DieOfEndingSignal);
  std::thread(ServeSignals).detach();
}

namespace signal_scopes {

int Add(void (*onSignal)(int), bool endAtOnce) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const int id = ++registry.lastId;
  registry.scopes.push_back({id, onSignal, endAtOnce});
  return id;
}

void Remove(int id) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::erase_if(registry.scopes, [id](const Scope& scope) { return scope.id == id; });
}

}  // namespace signal_scopes

ScopedEndAtOnce::ScopedEndAtOnce(void (*onSignal)(int)) : id_(signal_scopes::Add(onSignal, true)) {}

ScopedEndAtOnce::~ScopedEndAtOnce() { signal_scopes::Remove(id_); }

}  // namespace quillon::cli
