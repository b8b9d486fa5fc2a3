// The HID backend on Windows, through the same seam the USB link uses everywhere: under wine
// there is no HID device, and the link must say so without failing on the way.
#include <gtest/gtest.h>

#include "ports/LinkOpenFailure.h"
#include "ports/hid/HidDevice.h"
#include "ports/hid/UsbLink.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

using test::RecordingUi;

TEST(WindowsHid, EnumeratesWithoutDevicesAndRefusesUnknownPaths) {
  IHidBackend& hid = HidBackend();
  for (const HidDeviceInfo& device : hid.Enumerate()) EXPECT_FALSE(device.path.empty());
  EXPECT_EQ(hid.Open("\\\\?\\hid#vid_1a2b&pid_0203#0#{4d1e55b2-f16f-11cf-88cb-001111000030}"), nullptr);
}

TEST(WindowsHid, LinkSearchesByItsIdsAndSaysWhatItMissed) {
  RecordingUi ui;
  UsbLink link(std::string(), 0x1A2B, 0x0203, ui, &ui.diagLog);
  EXPECT_FALSE(link.Open());
  const std::vector<std::string> lines = ui.diagLog.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Device not detected");
  EXPECT_EQ(lines.back(), "SetupDiDestroyDeviceInfoList");
  EXPECT_EQ(LinkOpenFailure(link), "Open USB Port Failed! No USB printer with VID 1A2B and PID 0203 is connected.");
}

}  // namespace
}  // namespace quillon
