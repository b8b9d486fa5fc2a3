#pragma once
// A seam that passes every call to the implementation installed at the time of the call, for
// an object made before the seam it should speak to is installed.
#include "base/UserInterface.h"

namespace quillon {

IUserInterface& InstalledUi();

}  // namespace quillon
