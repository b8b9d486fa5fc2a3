// The HID hot-plug monitor on Windows: its window gets the device notifications that Windows
// would send when a printer is plugged in or pulled out (wine has no HID device to plug), and
// the desktop must find them as events, woken by the monitor's event object.
#include <windows.h>
// After windows.h: it needs its types.
#include <dbt.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ports/hid/HidHotplugMonitor.h"

namespace quillon {
namespace {

constexpr const wchar_t* kPrinterPath =
    L"\\\\?\\HID#VID_1A2B&PID_0203#7&2d3f0c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A record as Windows makes it: the interface's name runs on past the structure.
std::vector<char> InterfaceRecord(const std::wstring& path) {
  std::vector<char> record(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (path.size() + 1) * sizeof(wchar_t));
  auto* device = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(record.data());
  device->dbcc_size = static_cast<DWORD>(record.size());
  device->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  std::memcpy(device->dbcc_name, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  return record;
}

class WindowsHotplug : public ::testing::Test {
 protected:
  void SetUp() override {
    monitor_.SetStartedHandler([this](int handle) { handed_ = handle; });
    ASSERT_TRUE(monitor_.Start());
    window_ = ::FindWindowExW(HWND_MESSAGE, nullptr, L"QuillonHidNotifications", nullptr);
    ASSERT_NE(window_, nullptr) << "the monitor has no notification window";
  }

  void Send(WPARAM kind, const void* record) {
    EXPECT_EQ(::SendMessageW(window_, WM_DEVICECHANGE, kind, reinterpret_cast<LPARAM>(record)), TRUE);
  }
  HANDLE Ready() const { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(monitor_.Fd())); }

  HidHotplugMonitor monitor_;
  HWND window_ = nullptr;
  int handed_ = -1;
};

TEST_F(WindowsHotplug, ArrivalAndRemovalOfAnInterfaceBecomeEventsWithItsPath) {
  EXPECT_EQ(handed_, monitor_.Fd()) << "the desktop is handed what it must wait on";
  EXPECT_EQ(::WaitForSingleObject(Ready(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "set before anything happened";

  const std::vector<char> printer = InterfaceRecord(kPrinterPath);
  Send(DBT_DEVICEARRIVAL, printer.data());
  Send(DBT_DEVICEREMOVECOMPLETE, printer.data());
  EXPECT_EQ(::WaitForSingleObject(Ready(), 2000), static_cast<DWORD>(WAIT_OBJECT_0));

  const auto arrival = monitor_.ReadEvent();
  ASSERT_TRUE(arrival);
  EXPECT_EQ(arrival->kind, DeviceEvent::Kind::Arrival);
  EXPECT_TRUE(arrival->deviceInterface);
  EXPECT_EQ(arrival->devicePath, "\\\\?\\HID#VID_1A2B&PID_0203#7&2d3f0c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
  const auto removal = monitor_.ReadEvent();
  ASSERT_TRUE(removal);
  EXPECT_EQ(removal->kind, DeviceEvent::Kind::RemoveComplete);
  EXPECT_EQ(removal->devicePath, arrival->devicePath);
  EXPECT_FALSE(monitor_.ReadEvent());
}

TEST_F(WindowsHotplug, OtherNotificationsAreLeftOutAndOtherDevicesCarryNoPath) {
  const std::vector<char> printer = InterfaceRecord(kPrinterPath);
  // Asked before a removal; the window answers but queues nothing.
  Send(DBT_DEVICEQUERYREMOVE, printer.data());
  EXPECT_FALSE(monitor_.ReadEvent());

  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  Send(DBT_DEVICEARRIVAL, &volume);
  const auto event = monitor_.ReadEvent();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, DeviceEvent::Kind::Arrival);
  EXPECT_FALSE(event->deviceInterface);
  EXPECT_TRUE(event->devicePath.empty());
}

}  // namespace
}  // namespace quillon
