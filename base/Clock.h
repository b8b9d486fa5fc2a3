#pragma once
// Every wait and time-out of the program goes through here, so that tests can run the
// printer protocols (whose waits add up to seconds or minutes) at a fraction of real time.
// Real programs run at scale 1.
#include <chrono>

namespace quillon::clock {

// Scale applied to every duration (1 = real time, 0.01 = a hundred times faster).
void SetScale(double scale);
double Scale();

// A duration in milliseconds as this clock runs it: at least 1 for any positive input.
int ScaledMs(int ms);
std::chrono::milliseconds Scaled(std::chrono::milliseconds ms);

// Sleeps for the scaled duration.
void SleepMs(int ms);

// A duration as this clock runs it, not rounded to milliseconds (the wire time of a few bytes).
std::chrono::nanoseconds ScaledPrecise(std::chrono::nanoseconds d);
// Sleeps until Now() has reached `due`; under manual time, moves Now() there.
void SleepUntil(std::chrono::steady_clock::time_point due);

// The time that deadlines are measured against: the steady clock, or the manual time below.
std::chrono::steady_clock::time_point Now();

// Manual time, for tests and fuzz targets that drive code without real waits: SleepMs moves
// Now() on by the scaled duration and returns at once, and nothing else moves it but
// AdvanceMs (by milliseconds of this clock, not scaled again). Only for code whose waits all go through this clock.
void SetManualTime(bool on);
bool ManualTime();
void AdvanceMs(int ms);

// Restores the previous scale when it goes out of scope (for tests).
class ScopedScale {
 public:
  explicit ScopedScale(double scale);
  ~ScopedScale();
  ScopedScale(const ScopedScale&) = delete;
  ScopedScale& operator=(const ScopedScale&) = delete;

 private:
  double previous_;
};

// Manual time for a scope (for tests).
class ScopedManualTime {
 public:
  ScopedManualTime();
  ~ScopedManualTime();
  ScopedManualTime(const ScopedManualTime&) = delete;
  ScopedManualTime& operator=(const ScopedManualTime&) = delete;

 private:
  bool previous_;
};

}  // namespace quillon::clock
