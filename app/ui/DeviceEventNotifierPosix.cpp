/*
 * Runs onReady while the descriptor is readable; onReady has to drain the waiting events, or the
 * notifier fires again at once.
 */
#include <QSocketNotifier>

#include "app/ui/DeviceEventNotifier.h"

namespace quillon {

QObject* WatchDeviceEvents(int handle, QObject* parent, std::function<void()> onReady) {
  auto* notifier = new QSocketNotifier(handle, QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [onReady = std::move(onReady)] { onReady(); });
  return notifier;
}

}  // namespace quillon
