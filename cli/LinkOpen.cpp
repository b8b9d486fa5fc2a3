/*
 * Tries the open once, and prints nothing when the failure text is empty.
 */
#include "cli/LinkOpen.h"

#include <iostream>

namespace quillon::cli {

bool OpenLinkOrSay(Link& link) {
  if (link.Open()) return true;
  if (const std::string text = LinkOpenFailure(link); !text.empty()) std::cerr << text << std::endl;
  return false;
}

}  // namespace quillon::cli
