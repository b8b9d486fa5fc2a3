#include "ports/hid/UdevRule.h"

#include <cstdio>

namespace quillon {

std::string HidrawUdevRule(std::uint16_t vid, std::uint16_t pid) {
  char rule[256];
  // uaccess: logind gives the node to whoever sits at the machine, with no group to join.
  std::snprintf(rule, sizeof rule,
                "KERNEL==\"hidraw*\", SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", "
                "MODE=\"0660\", TAG+=\"uaccess\"\n",
                static_cast<unsigned>(vid), static_cast<unsigned>(pid));
  return rule;
}

}  // namespace quillon
