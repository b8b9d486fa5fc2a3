// What closing a link answers: true once the link is closed, whatever its kind, and false
// while a job on another thread owns it (the port then stays open). A USB port has nothing to
// close: it stays usable until its device goes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/AppConfig.h"
#include "ports/LinkClaim.h"
#include "ports/VirtualPort.h"
#include "ports/bluetooth/BtLink.h"
#include "ports/hid/UsbLink.h"
#include "ports/serial/SerialLink.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/FakeBluetooth.h"
#include "tests/support/FakeHid.h"
#include "tests/support/Pty.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

class LinkClose : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  void SetUp() override {
    hid.Add(test::kPrinterVid, test::kPrinterPid);
    test::FakeBtDevice printer;
    printer.dev = {kDefaultBtDevName, 0x001b350abcdeull};
    printer.paired = true;
    bt.devices = {printer};
  }
  void TearDown() override { ResetDesk(); }

  // The desktop's link with the given kind chosen.
  Link& Desktop(int kind) {
    ResetDesk();
    Desk().Select(kind);
    Desk().SetSerialPath(pty.SlavePath());
    return Desk();
  }

  test::RecordingUi ui;
  test::FakeHidBus hid;
  test::FakeBluetoothStack bt;
  test::PtyPair pty;
};

TEST_F(LinkClose, SaysTrueOnceClosedAndFalseWhileAJobElsewhereOwnsTheLink) {
  std::unique_ptr<Link> own;
  const struct {
    const char* name;
    std::function<Link&()> make;
    bool portCloses;
  } cases[] = {
      {"serial", [&]() -> Link& { return *(own = std::make_unique<SerialLink>(pty.SlavePath(), 115200, ui)); }, true},
      {"usb",
       [&]() -> Link& {
         return *(own = std::make_unique<UsbLink>(std::string(), test::kPrinterVid, test::kPrinterPid, ui));
       },
       false},
      {"bluetooth",
       [&]() -> Link& {
         return *(own = std::make_unique<BtLink>(std::nullopt, kDefaultBtDevName, kDefaultPairPin, ui));
       },
       true},
      {"desktop serial", [&]() -> Link& { return Desktop(PORT_COMM); }, true},
      {"desktop usb", [&]() -> Link& { return Desktop(PORT_USB); }, false},
      {"desktop bluetooth", [&]() -> Link& { return Desktop(PORT_BT); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Link& link = c.make();
    ASSERT_TRUE(link.Open());
    ASSERT_TRUE(link.Port() && link.Port()->IsOpen());
    {
      LinkClaim claim = ClaimLink(link);
      ASSERT_TRUE(claim);
      std::thread([&claim] { claim.BindToThisThread(); }).join();
      EXPECT_FALSE(link.Close());
      EXPECT_TRUE(link.Port()->IsOpen());
    }
    EXPECT_TRUE(link.Close());
    EXPECT_NE(link.Port()->IsOpen(), c.portCloses);
    EXPECT_TRUE(link.Close()) << "closing a closed link is no failure";
    own.reset();
  }
}

}  // namespace
}  // namespace quillon
