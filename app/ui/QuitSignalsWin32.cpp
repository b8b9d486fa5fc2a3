// Windows has no SIGTERM or SIGHUP: a session that ends sends the window WM_ENDSESSION, which
// Qt answers by closing the windows and leaving the event loop, the same way out as a close.
#include "app/ui/QuitSignals.h"

namespace quillon {

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {}

QuitSignals::~QuitSignals() = default;

void QuitSignals::OnSignal() {}

bool QuitSignals::Arrived() { return false; }

void QuitSignals::DieOfReceivedSignal() {}

}  // namespace quillon
