// Times in machine-read records: UTC with milliseconds, the calendar right at its edges.
#include <gtest/gtest.h>

#include "base/UtcTime.h"

namespace quillon {
namespace {

TEST(UtcTime, IsoTextWithMilliseconds) {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  struct Case {
    long long sinceEpochMs;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1797532205123LL, "2026-12-17T18:30:05.123Z"},
      {951782400000LL + 86399999, "2000-02-29T23:59:59.999Z"},  // the last instant of a leap day
      {951868800000LL, "2000-03-01T00:00:00.000Z"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UtcTimeWithMilliseconds(system_clock::time_point{milliseconds{c.sinceEpochMs}}), c.text);
}

}  // namespace
}  // namespace quillon
