#include "base/UtcTime.h"

#include <cstdio>

namespace quillon {

std::string UtcTimeWithMilliseconds(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // The system clock counts UTC: the calendar date and the time of day follow from it alone.
  const auto millis = floor<milliseconds>(when);
  const auto day = floor<days>(millis);
  const year_month_day date{day};
  const hh_mm_ss time{millis - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

}  // namespace quillon
