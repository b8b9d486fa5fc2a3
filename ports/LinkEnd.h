#pragma once
// What a program, or a printer's run, does with its link when it is done with it.
#include "ports/Link.h"

namespace quillon {

// A Bluetooth link is closed, as when the desktop's window closes: the printer sees it go and
// the radio is put back as the link found it. Serial and USB links are left to their owner.
void EndLink(Link& link);

}  // namespace quillon
