// Which new ports a watch given --match takes, and under which name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "../logo/LogoTestFiles.h"
#include "provision/MatchedArrivals.h"
#include "provision/PortMatch.h"
#include "tests/support/FakeHid.h"

namespace quillon::provision {
namespace {

// Checks port selection in layers: the wildcard and usb: pattern parsers, PortMatch turning a port
// into the name it is taken under, and MatchedArrivals sorting new ports into taken and ignored.
// The arrival tests share an order: Start() fixes what is already there, the listing, links or
// fake bus then change, and Poll() reports what came of it. Most listings are a lambda over a
// local vector, so a test decides exactly what each poll sees.
TEST(GlobMatch, MatchesWholePathsAndNeverCrossesAFolder) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  } const cases[] = {
      {"/dev/ttyUSB*", "/dev/ttyUSB0", true},
      {"/dev/ttyUSB*", "/dev/ttyUSB", true},
      {"/dev/ttyUSB*", "/dev/ttyACM0", false},
      {"/dev/ttyUSB*", "/dev/ttyUSB0/x", false},  // '*' stays in its folder
      {"/dev/*", "/dev/serial/by-path/a", false},
      {"/dev/serial/by-path/*", "/dev/serial/by-path/pci-0:1.2-port0", true},
      {"/dev/serial/by-path/*-port0", "/dev/serial/by-path/pci-0:1.2-port1", false},
      {"/dev/tty?", "/dev/tty1", true},
      {"/dev/tty?", "/dev/tty12", false},
      {"/dev/ttyUSB[0-3]", "/dev/ttyUSB2", true},
      {"/dev/ttyUSB[0-3]", "/dev/ttyUSB4", false},
      {"/dev/ttyUSB[!0]", "/dev/ttyUSB0", false},
      {"/dev/ttyUSB[!0]", "/dev/ttyUSB1", true},
      {"/dev/a*b*c", "/dev/aXbYbZc", true},  // the first '*' gives back what the second needs
      {"/dev/a*b*c", "/dev/aXbYbZ", false},
      {"/dev/[x", "/dev/[x", true},  // an unclosed bracket is itself
      {"", "", true},
      {"/dev/ttyUSB0", "/dev/ttyUSB0", true},
      {"/dev/ttyUSB0", "/dev/ttyUSB00", false},
  };
  for (const Case& c : cases) EXPECT_EQ(GlobMatch(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
}

// A folder of links as udev makes them: the name a port matches under is the link's.
class LinkFolder : public ::testing::Test {
 protected:
  // Empty plain files are enough to stand for ttys, since they only serve as link targets. by-path
  // starts without links, so each test decides which exist and when.
  void SetUp() override {
    std::ofstream(dir_.File("tty0")) << "";
    std::ofstream(dir_.File("tty1")) << "";
    ::mkdir(dir_.File("by-path").c_str(), 0755);
  }
  void Link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(::symlink(dir_.File(target).c_str(), dir_.File("by-path/" + name).c_str()), 0);
  }
  test::TempDir dir_;
};

TEST_F(LinkFolder, APortIsTakenUnderTheMatchingLinkThatNamesIt) {
  Link("tty0", "slot-0");
  const PortMatch match({dir_.File("by-path/slot-*")});
  EXPECT_EQ(match.Name(dir_.File("tty0")), dir_.File("by-path/slot-0"));
  // An empty name means that no pattern leads to this port.
  EXPECT_EQ(match.Name(dir_.File("tty1")), "");
  Link("tty1", "other-1");  // in the folder, but not matching
  EXPECT_EQ(match.Name(dir_.File("tty1")), "");
  // Present() gives the matching links, not their targets, and leaves out other-1 although it lies
  // in the same folder.
  EXPECT_EQ(match.Present(), std::vector<std::string>{dir_.File("by-path/slot-0")});
}

TEST_F(LinkFolder, AnArrivalWaitsAFewPollsForItsLinkThenIsIgnoredOnce) {
  std::vector<std::string> listed;
  // The lambda captures listed by reference, so assigning to it later changes what the next poll
  // finds. It is empty at Start(), which makes both ttys arrivals.
  MatchedArrivals arrivals(PortArrivals([&] { return listed; }), PortMatch({dir_.File("by-path/*")}));
  arrivals.Start();
  listed = {dir_.File("tty0"), dir_.File("tty1")};
  auto seen = arrivals.Poll();
  EXPECT_TRUE(seen.taken.empty());
  EXPECT_TRUE(seen.ignored.empty());
  // The PortMatch was built while by-path was empty, so the link is found only if the folder is
  // read again on a later poll.
  Link("tty0", "slot-0");  // udev's link, a moment after the tty
  seen = arrivals.Poll();
  EXPECT_EQ(seen.taken, std::vector<std::string>{dir_.File("by-path/slot-0")});
  EXPECT_TRUE(seen.ignored.empty());
  std::vector<std::string> ignored;
  // Ignored ports are gathered over more polls than the wait allows, so the comparison below fails
  // both if tty1 is never reported and if it is reported twice. The empty taken lists show that
  // tty0 is not taken again.
  for (int i = 0; i < MatchedArrivals::kPollsForLinks + 2; ++i) {
    seen = arrivals.Poll();
    EXPECT_TRUE(seen.taken.empty());
    ignored.insert(ignored.end(), seen.ignored.begin(), seen.ignored.end());
  }
  EXPECT_EQ(ignored, std::vector<std::string>{dir_.File("tty1")});
}

TEST(MatchedArrivals, WithoutPatternsEveryArrivalIsTakenAtOnce) {
  std::vector<std::string> listed;
  MatchedArrivals arrivals(PortArrivals([&] { return listed; }), PortMatch(std::vector<std::string>{}));
  arrivals.Start();
  listed = {"/dev/ttyUSB0"};
  EXPECT_EQ(arrivals.Poll().taken, std::vector<std::string>{"/dev/ttyUSB0"});
}

// A group may be shorter than four digits, so usb:483:5720 gives 0x0483, but a fifth digit, a
// sign, an empty group or a third group is refused.
TEST(UsbMatch, APatternNamesVendorAndProductInHex) {
  const struct {
    const char* pattern;
    bool valid;
    UsbIds ids;
  } cases[] = {
      {"usb:0483:5720", true, {0x0483, 0x5720}},
      {"usb:483:5720", true, {0x0483, 0x5720}},
      {"usb:ABCD:ef01", true, {0xABCD, 0xEF01}},
      {"usb:", false, {}},
      {"usb:0483", false, {}},
      {"usb:0483:", false, {}},
      {"usb::5720", false, {}},
      {"usb:04830:5720", false, {}},
      {"usb:0483:57g0", false, {}},
      {"usb:0483:5720:1", false, {}},
      {"usb:0483:-720", false, {}},
      {"/dev/usb:0483:5720", false, {}},
  };
  for (const auto& c : cases) {
    UsbIds ids;
    EXPECT_EQ(ParseUsbPattern(c.pattern, ids), c.valid) << c.pattern;
    if (!c.valid) continue;
    EXPECT_EQ(ids.vendorId, c.ids.vendorId) << c.pattern;
    EXPECT_EQ(ids.productId, c.ids.productId) << c.pattern;
  }
  // Only the kind of pattern is asked here: usb:zz counts as a USB pattern though it holds no pair
  // of hex ids.
  EXPECT_TRUE(IsUsbPattern("usb:zz"));
  EXPECT_FALSE(IsUsbPattern("/dev/ttyUSB*"));
}

// The machine's own serial ports are listed too: only what this test plugs in is looked for.
TEST(UsbMatch, ANewUsbPrinterWithTheIdsIsTakenAndOthersAreNotEvenListed) {
  test::FakeHidBus bus;
  bus.Add(0x0483, 0x5720);  // there before the watch: left alone
  const PortMatch match({"/dev/serial/by-path/*", "usb:0483:5720"});
  // The match also drives the listing here, which is why a USB device with other ids does not even
  // reach ignored.
  MatchedArrivals arrivals(PortArrivals(match), match);
  arrivals.Start();
  const std::string other = "usb:" + bus.Add(0x1a86, 0x7523).Info().path;
  const test::FakeHidDevice& printer = bus.Add(0x0483, 0x5720);
  const std::string wanted = "usb:" + printer.Info().path;
  std::vector<std::string> taken;
  std::vector<std::string> ignored;
  for (int i = 0; i < MatchedArrivals::kPollsForLinks + 1; ++i) {
    const auto seen = arrivals.Poll();
    taken.insert(taken.end(), seen.taken.begin(), seen.taken.end());
    ignored.insert(ignored.end(), seen.ignored.begin(), seen.ignored.end());
  }
  // The exact comparison also proves that the identical device added before Start() was not taken.
  EXPECT_EQ(taken, std::vector<std::string>{wanted});
  EXPECT_EQ(std::count(ignored.begin(), ignored.end(), other), 0);
  EXPECT_EQ(match.Name(wanted), wanted);
  EXPECT_EQ(match.Name(other), "");
  // Unplugged and plugged again: another printer, at the node the kernel gives it now.
  bus.Remove(printer);
  // This poll must come between removal and return: it lets the watch see the port gone, so that
  // the next printer counts as new even if it gets the same path.
  EXPECT_TRUE(arrivals.Poll().taken.empty());
  const std::string again = "usb:" + bus.Add(0x0483, 0x5720).Info().path;
  EXPECT_EQ(arrivals.Poll().taken, std::vector<std::string>{again});
}

}  // namespace
}  // namespace quillon::provision
