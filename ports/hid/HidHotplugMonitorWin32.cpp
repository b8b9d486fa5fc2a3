// Windows announces HID arrivals and removals to a window that asked for them
// (RegisterDeviceNotification, then WM_DEVICECHANGE). The monitor keeps a message-only window
// on a thread of its own, so that it works whichever thread starts it and whether or not the
// program has windows; each event is queued and an event object set for the desktop to wait on.
#include "ports/hid/HidHotplugMonitor.h"

#include "base/Utf16Win32.h"

#include <windows.h>
// After windows.h: these need its types. MinGW's HID header declares C functions without
// saying so.
#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}

#include <cstdint>
#include <deque>
#include <future>
#include <thread>

namespace quillon {

namespace {

constexpr const wchar_t* kWindowClass = L"QuillonHidNotifications";

}  // namespace

struct HidHotplugMonitor::Source {
  HANDLE ready = nullptr;  // auto-reset: set while events wait
  HWND window = nullptr;
  std::thread thread;
  std::deque<DeviceEvent> events;  // under the monitor's mutex

  ~Source() {
    if (window) ::PostMessageW(window, WM_CLOSE, 0, 0);
    if (thread.joinable()) thread.join();
    if (ready) ::CloseHandle(ready);
  }
};

namespace {

// What the window adds to: the monitor's queue under its lock, and the event set after.
struct WindowData {
  std::mutex* mutex;
  std::deque<DeviceEvent>* events;
  HANDLE ready;
  HDEVNOTIFY notification = nullptr;
};

DeviceEvent EventFrom(WPARAM kind, const DEV_BROADCAST_HDR* header) {
  DeviceEvent event;
  event.kind = kind == DBT_DEVICEARRIVAL          ? DeviceEvent::Kind::Arrival
               : kind == DBT_DEVICEREMOVECOMPLETE ? DeviceEvent::Kind::RemoveComplete
                                                  : DeviceEvent::Kind::Other;
  event.deviceInterface = header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE;
  if (event.deviceInterface) {
    const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    // The name runs to the end of the record, NUL included.
    const std::size_t room =
        (header->dbch_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) / sizeof(wchar_t);
    event.devicePath = Utf8FromUtf16(std::wstring_view(device->dbcc_name, wcsnlen(device->dbcc_name, room)));
  }
  return event;
}

LRESULT CALLBACK NotificationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = reinterpret_cast<WindowData*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_DEVICECHANGE:
      if (data && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
        {
          std::lock_guard<std::mutex> lock(*data->mutex);
          data->events->push_back(EventFrom(wParam, reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam)));
        }
        ::SetEvent(data->ready);
      }
      return TRUE;
    case WM_CLOSE: ::DestroyWindow(window); return 0;
    case WM_DESTROY:
      if (data && data->notification) ::UnregisterDeviceNotification(data->notification);
      ::PostQuitMessage(0);
      return 0;
    default: return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

// Runs on the monitor's thread until its window is closed; tells `started` whether the window
// and its registration were made.
void RunNotificationWindow(WindowData data, std::promise<HWND> started) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = NotificationWindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kWindowClass;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when registered already
  HWND window =
      ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
  if (!window) {
    started.set_value(nullptr);
    return;
  }
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&data));
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  ::HidD_GetHidGuid(&filter.dbcc_classguid);
  data.notification = ::RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (!data.notification) {
    ::DestroyWindow(window);
    started.set_value(nullptr);
    return;
  }
  started.set_value(window);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
}

}  // namespace

HidHotplugMonitor::HidHotplugMonitor() = default;
HidHotplugMonitor::~HidHotplugMonitor() = default;

bool HidHotplugMonitor::OpenSource() {
  auto source = std::make_unique<Source>();
  source->ready = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!source->ready) return false;
  std::promise<HWND> started;
  std::future<HWND> window = started.get_future();
  source->thread =
      std::thread(RunNotificationWindow, WindowData{&mutex_, &source->events, source->ready}, std::move(started));
  source->window = window.get();
  if (!source->window) return false;
  source_ = std::move(source);
  return true;
}

// 64-bit Windows keeps a handle's value within 32 bits, sign-extended.
int HidHotplugMonitor::WaitHandle(const Source& source) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(source.ready));
}

std::optional<DeviceEvent> HidHotplugMonitor::ReadEvent() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!source_ || source_->events.empty()) return std::nullopt;
  DeviceEvent event = std::move(source_->events.front());
  source_->events.pop_front();
  return event;
}

}  // namespace quillon
