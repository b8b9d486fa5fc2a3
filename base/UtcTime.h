#pragma once
// Wall-clock time for records read by machines: UTC, ISO 8601, whatever the locale.
#include <chrono>
#include <string>

namespace quillon {

// 2026-12-17T18:30:05.123Z
std::string UtcTimeWithMilliseconds(std::chrono::system_clock::time_point when);
// 2026-12-17T18:30:05Z
std::string UtcTimeInSeconds(std::chrono::system_clock::time_point when);

}  // namespace quillon
