#pragma once
// The "Set" button of the parameter page: baud rate, clock, device name, PIN and binding as
// acknowledged command lines, then the print settings as raw sequences. It stops at the
// first failed step; nothing the printer acknowledged before is rolled back.
#include <string>

#include "ports/Link.h"
#include "protocol/ParamSource.h"

namespace quillon {

// Empty when the device name and PIN may go into their command lines; otherwise the message
// that refuses them (a control character, or too long for the line). The transaction asks
// first and then sends nothing at all; callers with their own values may ask earlier.
std::string ParamTextProblem(const std::string& deviceName, const std::string& pin);
// Empty when the printer keeps the whole PIN; the page's box cannot take more, so only the
// values typed elsewhere (options, plans) need asking.
std::string PinLengthProblem(const std::string& pin);

// Runs the variant of the link's kind. True when every step went through; false when
// the transaction stopped early (the reason is already in the page log or a message box).
// A PortError from the port ends the transaction with the port lock released and
// reaches the caller, which shows its text.
bool OnSetClicked(Link& link, ParamSource& source);

// Serial link: the port is closed and reopened at the new rate after the baud change.
bool ApplySerialSettings(Link& link, ParamSource& source);
// Bluetooth and USB links: the link stays as it is, the lock is held throughout.
bool ApplyDeviceSettings(Link& link, ParamSource& source);

}  // namespace quillon
