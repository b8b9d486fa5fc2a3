#include "app/ui/PostedEvents.h"

#include <QCoreApplication>

namespace quillon {

void DeliverPostedEventsBeforeQuit() {
  // One delivery leaves what it posts for the next: an animation's end takes two hops (its
  // group's timer, then the shared one), so a few rounds drain such chains.
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) QCoreApplication::sendPostedEvents();
}

}  // namespace quillon
