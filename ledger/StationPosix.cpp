/*
 * Names the station by its host name, empty when gethostname fails.
 */
#include <unistd.h>

#include "ledger/Ledger.h"

namespace quillon::ledger {

std::string StationName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace quillon::ledger
