/*
 * Stretches or shortens waits by one process-wide factor, which ScopedScale swaps in and puts back
 * when it is destroyed.
 */
#include "app/Clock.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace quillon::clock {
namespace {
std::atomic<double> g_scale{1.0};
}

void SetScale(double scale) { g_scale.store(scale > 0 ? scale : 1.0); }

double Scale() { return g_scale.load(); }

int ScaledMs(int ms) {
  if (ms <= 0) return 0;
  const double scaled = std::round(ms * g_scale.load());
  // A positive wait never becomes zero: at scale 0.01, 20 ms gives 0.2, which rounds to 0 and
  // returns 1.
  return scaled < 1.0 ? 1 : static_cast<int>(scaled);
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds ms) {
  return std::chrono::milliseconds(ScaledMs(static_cast<int>(ms.count())));
}

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ScaledMs(ms)));
}

ScopedScale::ScopedScale(double scale) : previous_(Scale()) { SetScale(scale); }

ScopedScale::~ScopedScale() { SetScale(previous_); }

}  // namespace quillon::clock
