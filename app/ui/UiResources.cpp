#include "app/ui/UiResources.h"

// A resource in a static library is only linked in when something refers to it, and
// Q_INIT_RESOURCE must be used outside any namespace.
static void InitResourceBlock() { Q_INIT_RESOURCE(quillon_ui); }

namespace quillon {

void InitUiResources() {
  static const bool done = (InitResourceBlock(), true);
  (void)done;
}

QIcon AppIcon() {
  InitUiResources();
  return QIcon(QStringLiteral(":/quillon/quillon.png"));
}

}  // namespace quillon
