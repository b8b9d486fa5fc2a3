// A port that exists but is refused to this account says how to get access (the dialout group,
// the udev rule) instead of only failing; any other failure keeps its own words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ports/LinkOpenFailure.h"
#include "ports/hid/UsbLink.h"
#include "ports/serial/SerialLink.h"
#include "tests/support/FakeHid.h"
#include "tests/support/Pty.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

using test::RecordingUi;

TEST(SerialAccessHint, UnreadablePortNamesTheDialoutGroup) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens any port: run the suite as a normal user";
  RecordingUi ui;
  test::PtyPair pty;
  // Mode 0 shuts out even the owner of the slave device, so the open fails with EACCES while the
  // path still exists. Root bypasses mode bits, hence the skip above.
  ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
  SerialLink link(pty.SlavePath(), 115200, ui);
  EXPECT_FALSE(link.Open());
  const std::string why = LinkOpenFailure(link);
  const std::string expected = "Open Serial Port Failed! " + pty.SlavePath() + ": Permission denied. This account";
  EXPECT_NE(why.find(expected), std::string::npos) << why;
  EXPECT_NE(why.find("group dialout (sudo usermod -aG dialout $USER)"), std::string::npos) << why;
  EXPECT_NE(LinkAccessHint(link).find("dialout"), std::string::npos);
}

TEST(SerialAccessHint, OtherFailuresGiveNoHint) {
  RecordingUi ui;
  test::PtyPair held;
  // O_NOCTTY keeps this terminal from becoming the test process's controlling one. The descriptor
  // has to stay open through the loop, since closing it would drop the lock.
  const int holder = ::open(held.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // flock belongs to the open file description, not the process, so a second open of the same path
  // here still conflicts with it.
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  // One path is missing and the other is locked; neither is a matter of permissions, so the hint
  // must be empty for both.
  for (const std::string& path : {std::string("/dev/quillon-no-such-port"), held.SlavePath()}) {
    SerialLink link(path, 115200, ui);
    EXPECT_FALSE(link.Open());
    EXPECT_EQ(LinkAccessHint(link), "") << path;
    EXPECT_EQ(LinkOpenFailure(link).find("dialout"), std::string::npos) << LinkOpenFailure(link);
  }
  ::close(holder);
}

// The bus is a fixture member, so it outlives the link each test body creates.
class UsbAccessHint : public ::testing::Test {
 protected:
  RecordingUi ui;
  test::FakeHidBus bus;
};

TEST_F(UsbAccessHint, PrinterWhoseNodeIsRefusedNamesTheRule) {
  test::FakeHidDevice& printer = bus.Add(0x1A2B, 0x0203);
  printer.refuseOpen = true;
  UsbLink link(std::string(), 0x1A2B, 0x0203, ui);
  EXPECT_FALSE(link.Open());
  const std::string why = LinkOpenFailure(link);
  // rfind with position 0 matches only at the start, so this checks a prefix.
  EXPECT_EQ(why.rfind("Open USB Port Failed! The printer at " + printer.Info().path + " is there", 0), 0u) << why;
  EXPECT_NE(why.find("quillon-cli usb rule | sudo tee /etc/udev/rules.d/60-quillon.rules"), std::string::npos);
  // The hint's leading space lets it follow "Failed!" directly in the full message.
  EXPECT_EQ(LinkAccessHint(link).rfind(" The printer at ", 0), 0u);
}

TEST_F(UsbAccessHint, NoPrinterSaysNotFoundWithoutAHint) {
  bus.Add(0x1A2B, 0x0999);  // another device of the maker
  UsbLink link(std::string(), 0x1A2B, 0x0203, ui);
  EXPECT_FALSE(link.Open());
  // Equality, not a search, so any text added after the sentence fails too. The ids are four hex
  // digits with leading zeros kept: 0x0203 gives 0203.
  EXPECT_EQ(LinkOpenFailure(link), "Open USB Port Failed! No USB printer with VID 1A2B and PID 0203 is connected.");
  EXPECT_EQ(LinkAccessHint(link), "");
}

}  // namespace
}  // namespace quillon
