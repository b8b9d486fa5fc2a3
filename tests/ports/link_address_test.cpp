// One place turns what a user writes into a link: the kind, the device or address, and the
// settings the link then carries (the USB IDs, the printer's Bluetooth name and PIN, the rate).
#include <gtest/gtest.h>

#include "ports/LinkAddress.h"
#include "ports/VirtualPort.h"
#include "ports/hid/UsbPort.h"
#include "ports/serial/SerialPort.h"
#include "tests/support/FakeBluetooth.h"
#include "tests/support/FakeHid.h"
#include "tests/support/Pty.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

TEST(LinkAddress, EachWrittenFormNamesItsKindAndPrinter) {
  struct Case {
    const char* text;
    int kind;
    const char* path;
    std::optional<std::uint64_t> bt;
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", PORT_COMM, "/dev/ttyUSB0", std::nullopt},
      {"serial:/dev/ttyUSB0", PORT_COMM, "/dev/ttyUSB0", std::nullopt},
      {"COM5", PORT_COMM, "COM5", std::nullopt},
      {"serial:", PORT_COMM, "", std::nullopt},  // the link asks for a port when it opens
      {"usb:/dev/hidraw3", PORT_USB, "/dev/hidraw3", std::nullopt},
      {"usb:", PORT_USB, "", std::nullopt},
      {"bt:00:1B:35:0A:BC:DE", PORT_BT, "", 0x001b350abcdeull},
      {"bt:", PORT_BT, "", std::nullopt},
      // Kinds are written in lower case; anything else is a device's own name.
      {"USB:/dev/hidraw3", PORT_COMM, "USB:/dev/hidraw3", std::nullopt},
  };
  for (const Case& c : cases) {
    AddressProblem problem = AddressProblem::Empty;
    const std::optional<LinkAddress> address = ParseLinkAddress(c.text, &problem);
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(problem, AddressProblem::None) << c.text;
    EXPECT_EQ(address->kind, c.kind) << c.text;
    EXPECT_EQ(address->path, c.path) << c.text;
    EXPECT_EQ(address->btAddress, c.bt) << c.text;
  }
  const struct {
    const char* text;
    AddressProblem problem;
  } refused[] = {{"", AddressProblem::Empty},
                 {"bt:00:1b:35:0a:bc", AddressProblem::NotBtAddress},
                 {"bt:printer", AddressProblem::NotBtAddress}};
  for (const auto& r : refused) {
    AddressProblem problem = AddressProblem::None;
    EXPECT_FALSE(ParseLinkAddress(r.text, &problem)) << r.text;
    EXPECT_EQ(problem, r.problem) << r.text;
  }
}

TEST(LinkAddress, KindsAreWrittenAsTheyAreParsed) {
  for (const int kind : {PORT_BT, PORT_COMM, PORT_USB}) {
    const std::string text = std::string(LinkKindName(kind)) + ":";
    EXPECT_TRUE(SaysLinkKind(text)) << text;
    EXPECT_EQ(ParseLinkAddress(text)->kind, kind) << text;
  }
  EXPECT_FALSE(SaysLinkKind("/dev/ttyUSB0"));
}

// Two links made at once with settings of their own each reach their own printer: the
// transports read nothing but what their link carries.
TEST(LinkAddress, EachLinkCarriesItsOwnSettings) {
  test::RecordingUi ui;
  test::FakeHidBus hid;
  hid.Add(0x1A2B, 0x0001);
  test::FakeHidDevice& second = hid.Add(0x1A2B, 0x0002);
  LinkSettings usbSettings;
  usbSettings.vendorId = 0x1A2B;
  usbSettings.productId = 0x0002;
  const auto usb = MakeLink(*ParseLinkAddress("usb:"), usbSettings, ui);
  ASSERT_EQ(usb->Kind(), PORT_USB);
  ASSERT_TRUE(usb->Open());
  EXPECT_EQ(dynamic_cast<CUSBPort*>(usb->Port())->DevicePathName(), second.Info().path);

  test::FakeBluetoothStack bt;
  test::FakeBtDevice mine;
  mine.dev = {"Shop Printer", 0x001b350abcdeull};
  mine.pin = "Ab12";
  test::FakeBtDevice theirs;
  theirs.dev = {"KELVANE", 0x001b350abcdfull};
  bt.devices = {theirs, mine};
  LinkSettings btSettings;
  btSettings.printerName = "shop printer";
  btSettings.pairPin = "Ab12";
  const auto byName = MakeLink(*ParseLinkAddress("bt:"), btSettings, ui);
  ASSERT_EQ(byName->Kind(), PORT_BT);
  EXPECT_TRUE(byName->Open()) << ::testing::PrintToString(ui.Messages());
  EXPECT_EQ(bt.PinsOffered(), std::vector<std::string>{"Ab12"});
  EXPECT_EQ(ui.ChooseCalls(), 0) << "only the printer with the link's name is a candidate";
  byName->Close();

  test::PtyPair pty;
  LinkSettings serialSettings;
  serialSettings.baud = 9600;
  const auto serial = MakeLink(*ParseLinkAddress("serial:" + pty.SlavePath()), serialSettings, ui);
  ASSERT_EQ(serial->Kind(), PORT_COMM);
  ASSERT_TRUE(serial->Open());
  EXPECT_EQ(pty.SlaveBaud(), 9600u);
}

TEST(LinkAddress, TheConfigurationGivesTheSettings) {
  AppConfig config;
  config.nVid = 0x10483;  // as configured: too wide for a device, and kept so
  config.nPid = 0x5750;
  config.szBtDevName = "打印机";
  config.szPairPin = "4321";
  const LinkSettings settings = ConfiguredLinkSettings(config, 9600);
  EXPECT_EQ(settings.vendorId, 0x10483u);
  EXPECT_EQ(settings.productId, 0x5750u);
  EXPECT_EQ(settings.printerName, "打印机");
  EXPECT_EQ(settings.pairPin, "4321");
  EXPECT_EQ(settings.baud, 9600u);
}

}  // namespace
}  // namespace quillon
