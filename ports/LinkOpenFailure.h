#pragma once
// Why a link could not be opened, in one line for a terminal or a report: the link's own
// summary, and the reason where the link knows it (the system's word for a serial port, the
// IDs for USB).
#include <string>

#include "ports/Link.h"

namespace quillon {

// The failure line for the link after a failed opening; empty when the opening has said all
// there is (a serial link with no port given).
std::string LinkOpenFailure(Link& link);

// After a failed opening: what to do when the system refused the device to this account (the
// dialout group for a serial port, the udev rule for a USB printer), starting with a space;
// empty for any other failure.
std::string LinkAccessHint(Link& link);

}  // namespace quillon
