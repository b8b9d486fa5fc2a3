#pragma once
// What a command prints when the chosen link cannot be opened: the link's own summary, and
// why where the link knows it (the system's word for a serial port, the IDs for USB).
#include <string>

namespace quillon::cli {

// The failure line for the link of g_nPortKind after a failed opening; empty when the opening
// has said all there is (a serial link with no port chosen).
std::string LinkOpenFailure();

// Opens the chosen link; when it cannot be opened, prints LinkOpenFailure() on stderr.
bool OpenLinkOrSay();

}  // namespace quillon::cli
