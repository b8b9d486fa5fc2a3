#include "ports/hid/UdevRule.h"

#include <cstdio>

namespace quillon {

std::string HidrawUdevRule(std::uint16_t vid, std::uint16_t pid) {
  char rule[256];
  // KERNELS: the HID device above the node, named BUS:VID:PID.N, which a printer on USB and
  // one made through uhid both have (the latter has no USB parent with idVendor). uaccess
  // serves whoever sits at the machine, but only where logind runs: the group serves the rest.
  std::snprintf(rule, sizeof rule,
                "KERNEL==\"hidraw*\", SUBSYSTEM==\"hidraw\", KERNELS==\"0003:%04X:%04X.*\", MODE=\"0660\", "
                "GROUP=\"plugdev\", TAG+=\"uaccess\"\n",
                static_cast<unsigned>(vid), static_cast<unsigned>(pid));
  return rule;
}

}  // namespace quillon
