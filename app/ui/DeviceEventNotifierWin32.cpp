#include <windows.h>

#include <QWinEventNotifier>
#include <cstdint>

#include "app/ui/DeviceEventNotifier.h"

namespace quillon {

QObject* WatchDeviceEvents(int handle, QObject* parent, std::function<void()> onReady) {
  // The monitor hands its event object's handle over as a number; sign-extending gives it back.
  auto* notifier = new QWinEventNotifier(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)), parent);
  QObject::connect(notifier, &QWinEventNotifier::activated, parent, [onReady = std::move(onReady)] { onReady(); });
  return notifier;
}

}  // namespace quillon
