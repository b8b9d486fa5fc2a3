#pragma once
// What a plan and the printers named for it must agree on before any printer is touched.
#include <string>
#include <vector>

#include "provision/ProvisionPlan.h"

namespace quillon::provision {

// One line per problem, empty when there is none: a port given twice (a link to it counts),
// a printer's values that do not expand, two printers with one name where the plan does not
// allow it, and, when watching, a name that every arriving printer would share. The printers
// are numbered from `first` in port order, unless `pinned` gives one its own (0: none).
std::vector<std::string> CheckRun(const ProvisionPlan& plan, const std::vector<std::string>& ports, int first,
                                  bool watch, const std::vector<int>& pinned = {});

}  // namespace quillon::provision
