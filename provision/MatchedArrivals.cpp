/*
 * Collects new ports from arrivals_ and, when the match filters, holds them in unmatched_ across
 * polls until each is taken or ignored.
 */
#include "provision/MatchedArrivals.h"

#include <algorithm>

namespace quillon::provision {

MatchedArrivals::Seen MatchedArrivals::Poll() {
  Seen seen;
  for (const std::string& port : arrivals_.Poll()) {
    if (!match_.Filters()) {
      seen.taken.push_back(port);
      continue;
    }
    const bool waiting =
        std::any_of(unmatched_.begin(), unmatched_.end(), [&](const auto& u) { return u.first == port; });
    if (!waiting) unmatched_.emplace_back(port, 0);
  }
  for (auto it = unmatched_.begin(); it != unmatched_.end();) {
    const std::string name = match_.Name(it->first);
    if (!name.empty()) {
      // The poll that brought the port counts as the first, so with a limit of 5 it is ignored on
      // its fifth poll without a match.
      seen.taken.push_back(name);
    } else if (++it->second >= kPollsForLinks) {
      seen.ignored.push_back(it->first);
    } else {
      ++it;
      continue;
    }
    it = unmatched_.erase(it);
  }
  return seen;
}

}  // namespace quillon::provision
