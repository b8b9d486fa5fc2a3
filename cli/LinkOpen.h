#pragma once
// Opening a command's link, saying why on stderr when it cannot be opened.
#include "ports/Link.h"
#include "ports/LinkOpenFailure.h"

namespace quillon::cli {

bool OpenLinkOrSay(Link& link);

}  // namespace quillon::cli
