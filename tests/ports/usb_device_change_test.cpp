// The main window's handling of HID arrival and removal, and the USB link's own search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/UserInterface.h"
#include "ports/hid/DeviceChange.h"
#include "ports/hid/UsbPort.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/FakeHid.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

using Kind = DeviceEvent::Kind;

// One event and what it must leave behind. The path lines are not listed per row because the test
// builds them from the event; a row adds only the text that depends on whose device it was.
struct ChangeCase {
  const char* name;
  Kind kind;
  bool mine;
  std::vector<std::string> lines;  // after the path lines of the check
  bool openAfter;
};

class DeviceChangeTest : public ::testing::TestWithParam<ChangeCase>, public test::DesktopLinkHolder {
 protected:
  // The printer has to be on the bus before Open, which searches for it. That search writes to the
  // diagnostic log, so the log is cleared last and the test can compare the whole of it.
  void SetUp() override {
    bus.Add(test::kPrinterVid, test::kPrinterPid);
    Desk().Select(PORT_USB);
    ASSERT_TRUE(Desk().Open());
    ui.Clear();
    ui.diagLog.Clear();
  }
  void TearDown() override { ResetDesk(); }

  DeviceEvent EventFor(Kind kind, bool mine) const {
    // Paths compare without regard to case.
    return DeviceEvent{kind, true, mine ? "/DEV/HIDRAW0" : "/dev/hidraw7"};
  }

  test::RecordingUi ui;
  test::FakeHidBus bus;
};

TEST_P(DeviceChangeTest, LogsAndMarksOnlyThePrinterItselfRemoved) {
  const ChangeCase& c = GetParam();
  const DeviceEvent event = EventFor(c.kind, c.mine);
  EXPECT_TRUE(OnDeviceChange(event, Desk().WatchedUsbPort()));
  std::vector<std::string> expected;
  // An event of kind Other adds no lines here, and its row lists none, so the log must stay empty.
  // A removal of the printer itself gives four lines: the removal, the two path lines and "My
  // device has been removed."
  if (c.kind != Kind::Other) {
    expected.push_back(c.kind == Kind::Arrival ? "A device has been attached." : "A device has been removed.");
    expected.push_back("MyDevicePathName = /dev/hidraw0");
    expected.push_back("DeviceNameString = " + event.devicePath);
  }
  expected.insert(expected.end(), c.lines.begin(), c.lines.end());
  EXPECT_EQ(ui.diagLog.Lines(), expected);
  // The open flag drops in one row, the removal of the printer's own path. An arrival, or a
  // removal at /dev/hidraw7, leaves it set.
  EXPECT_EQ(Desk().UsbPort()->IsOpen(), c.openAfter);
  EXPECT_TRUE(ui.MainMessages().empty()) << "the connection controls are left alone";
}

INSTANTIATE_TEST_SUITE_P(
    Events, DeviceChangeTest,
    ::testing::Values(ChangeCase{"MyArrival", Kind::Arrival, true, {"My device has been attached."}, true},
                      ChangeCase{"OtherArrival", Kind::Arrival, false, {}, true},
                      ChangeCase{"MyRemoval", Kind::RemoveComplete, true, {"My device has been removed."}, false},
                      ChangeCase{"OtherRemoval", Kind::RemoveComplete, false, {}, true},
                      ChangeCase{"OtherKind", Kind::Other, true, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

class DeviceChangeLinkTest : public ::testing::Test, public test::DesktopLinkHolder {};

TEST_F(DeviceChangeLinkTest, IgnoredUnlessTheUsbLinkIsChosen) {
  test::RecordingUi ui;
  Desk().Select(PORT_BT);
  EXPECT_TRUE(OnDeviceChange(DeviceEvent{Kind::Arrival, true, "/dev/hidraw0"}, Desk().WatchedUsbPort()));
  // With Bluetooth chosen, asking for the watched port must not create a USB port as a side
  // effect. The event is still answered with true.
  EXPECT_EQ(Desk().UsbPort(), nullptr);
  EXPECT_TRUE(ui.diagLog.Lines().empty());
  ResetDesk();
}

TEST_F(DeviceChangeLinkTest, FirstEventCreatesTheUsbPortWithoutOpeningIt) {
  test::RecordingUi ui;
  test::FakeHidBus bus;
  // A device with both ids zero is present, yet the expected log has no search lines: handling an
  // event creates the port but does not look for a device.
  bus.Add(0, 0);
  Desk().Select(PORT_USB);
  EXPECT_TRUE(OnDeviceChange(DeviceEvent{Kind::RemoveComplete, false, ""}, Desk().WatchedUsbPort()));
  ASSERT_NE(Desk().UsbPort(), nullptr);
  EXPECT_FALSE(Desk().UsbPort()->IsOpen());
  // "CreateEvent: " comes from the port's construction. The own path is empty since no search has
  // matched yet, and this event, built with false and no path, produces no DeviceNameString line.
  EXPECT_EQ(ui.diagLog.Lines(),
            (std::vector<std::string>{"CreateEvent: ", "A device has been removed.", "MyDevicePathName = "}));
  // Reset inside the test body, while the local ui and bus still exist; a TearDown would run after
  // both were destroyed.
  ResetDesk();
}

}  // namespace
}  // namespace quillon
