#pragma once
#include <QIcon>

namespace quillon {

// Links the program's resources in (they live in a static library) and makes them usable.
void InitUiResources();

// The application icon, also shown in the about box.
QIcon AppIcon();

}  // namespace quillon
