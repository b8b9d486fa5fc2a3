#pragma once
// A seam that shows nothing and answers no to every choice: for work nobody watches.
#include "base/UserInterface.h"

namespace quillon {

IUserInterface& SilentUi();

}  // namespace quillon
