/*
 * Passes waits through one scale factor and, under manual time, moves a counter forward instead of
 * sleeping. Scale, mode and counter are atomics shared by all threads. SleepUntil does not scale
 * its time point, so a deadline is built from Now() plus an already scaled duration.
 */
#include "base/Clock.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace quillon::clock {
namespace {
std::atomic<double> g_scale{1.0};
std::atomic<bool> g_manual{false};
std::atomic<long long> g_manualMs{0};
}  // namespace

// Zero, negative and NaN scales fall back to 1.
void SetScale(double scale) { g_scale.store(scale > 0 ? scale : 1.0); }

double Scale() { return g_scale.load(); }

int ScaledMs(int ms) {
  if (ms <= 0) return 0;
  const double scaled = std::round(ms * g_scale.load());
  // At scale 0.01, 30 ms comes to 0.3 and rounds to 0; returning 1 keeps a positive wait from
  // vanishing.
  return scaled < 1.0 ? 1 : static_cast<int>(scaled);
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds ms) {
  return std::chrono::milliseconds(ScaledMs(static_cast<int>(ms.count())));
}

void SleepMs(int ms) {
  if (ms <= 0) return;
  if (g_manual.load()) {
    g_manualMs.fetch_add(ScaledMs(ms));
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ScaledMs(ms)));
}

std::chrono::nanoseconds ScaledPrecise(std::chrono::nanoseconds d) {
  if (d.count() <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(std::llround(static_cast<double>(d.count()) * g_scale.load()));
}

void SleepUntil(std::chrono::steady_clock::time_point due) {
  if (g_manual.load()) {
    // Manual time counts whole milliseconds: round up, so a wait is never cut short.
    const auto dueMs = std::chrono::ceil<std::chrono::milliseconds>(due.time_since_epoch()).count();
    // A failed exchange reloads now, so the loop also ends once another thread has moved time past
    // dueMs; time is never set back.
    long long now = g_manualMs.load();
    while (now < dueMs && !g_manualMs.compare_exchange_weak(now, dueMs)) {
    }
    return;
  }
  std::this_thread::sleep_until(due);
}

std::chrono::steady_clock::time_point Now() {
  if (g_manual.load()) return std::chrono::steady_clock::time_point(std::chrono::milliseconds(g_manualMs.load()));
  return std::chrono::steady_clock::now();
}

void SetManualTime(bool on) { g_manual.store(on); }

bool ManualTime() { return g_manual.load(); }

void AdvanceMs(int ms) {
  if (ms > 0) g_manualMs.fetch_add(ms);
}

// The old scale is saved before the new one is set, so nested scopes unwind in reverse order.
ScopedScale::ScopedScale(double scale) : previous_(Scale()) { SetScale(scale); }

ScopedScale::~ScopedScale() { SetScale(previous_); }

ScopedManualTime::ScopedManualTime() : previous_(ManualTime()) { SetManualTime(true); }

ScopedManualTime::~ScopedManualTime() { SetManualTime(previous_); }

}  // namespace quillon::clock
