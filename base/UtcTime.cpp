/*
 * Formats a system-clock time as UTC text by splitting it into a calendar date and a time of day.
 * Both public functions use one formatter and differ only in the fraction, which is cut, not
 * rounded: 5.999 s gives 05 without milliseconds.
 */
#include "base/UtcTime.h"

#include <cstdio>

namespace quillon {

namespace {

std::string UtcText(std::chrono::system_clock::time_point when, bool withMilliseconds) {
  using namespace std::chrono;
  // The system clock counts UTC: the calendar date and the time of day follow from it alone.
  const auto millis = floor<milliseconds>(when);
  // floor rounds towards the past, so 1 ms before 1970 gives 1969-12-31 and 23:59:59.999, not a
  // negative time of day.
  const auto day = floor<days>(millis);
  const year_month_day date{day};
  const hh_mm_ss time{millis - day};
  char text[40];
  const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                              static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                              static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                              static_cast<int>(time.seconds().count()));
  std::string out(text, static_cast<std::size_t>(n));
  if (withMilliseconds) {
    // The buffer can be reused because out already holds its own copy.
    std::snprintf(text, sizeof text, ".%03d", static_cast<int>(time.subseconds().count()));
    out += text;
  }
  return out + "Z";
}

}  // namespace

std::string UtcTimeWithMilliseconds(std::chrono::system_clock::time_point when) { return UtcText(when, true); }

std::string UtcTimeInSeconds(std::chrono::system_clock::time_point when) { return UtcText(when, false); }

}  // namespace quillon
