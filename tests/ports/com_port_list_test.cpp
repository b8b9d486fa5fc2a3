// The serial port list offers virtual printers (in-process and standalone) next to real ports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/serial.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "ports/serial/ComPortList.h"
#include "tests/support/Pty.h"

namespace quillon {
namespace {

// The port list may read what sysfs says of a ttyS port, but a test never opens one.
class SysfsOnlyUartTypes : public ::testing::Environment {
 public:
  void SetUp() override {
    SetUartTypeReader([](const std::string& sysPath, const std::string&) { return ReadUartType(sysPath, ""); });
  }
};
[[maybe_unused]] ::testing::Environment* const kSysfsOnly = ::testing::AddGlobalTestEnvironment(new SysfsOnlyUartTypes);

bool Lists(const std::vector<ComPortInfo>& ports, const std::string& path, std::string* description = nullptr) {
  const auto it = std::find_if(ports.begin(), ports.end(), [&](const ComPortInfo& p) { return p.path == path; });
  if (it != ports.end() && description) *description = it->description;
  return it != ports.end();
}

TEST(ComPortList, InProcessVirtualPrinterIsListedWithItsLabel) {
  test::PtyPair pty;
  RegisterVirtualPrinterPort(pty.SlavePath(), "Virtual printer (demo)");
  std::vector<ComPortInfo> ports;
  EXPECT_TRUE(EnumerateComPorts(ports));
  std::string description;
  EXPECT_TRUE(Lists(ports, pty.SlavePath(), &description));
  EXPECT_EQ(description, "Virtual printer (demo)");
  UnregisterVirtualPrinterPort(pty.SlavePath());
  EnumerateComPorts(ports);
  EXPECT_FALSE(Lists(ports, pty.SlavePath()));
}

TEST(ComPortList, AnnouncedPrintersAreListedOnlyWhileTheirProcessLives) {
  test::PtyPair live;
  test::PtyPair stale;
  const std::string dir = VirtualPrinterAnnounceDir();
  // Made as quillon-vprinter makes it: the list reads only a folder closed to other users.
  ::mkdir(dir.c_str(), 0700);
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0) << dir;
  const std::string liveFile = dir + "/" + std::to_string(getpid());
  // Process ids stay below pid_max, which is at most 4194304.
  const std::string staleFile = dir + "/4194304";
  std::ofstream(liveFile) << live.SlavePath() << "\n";
  std::ofstream(staleFile) << stale.SlavePath() << "\n";
  std::vector<ComPortInfo> ports;
  EnumerateComPorts(ports);
  std::string description;
  EXPECT_TRUE(Lists(ports, live.SlavePath(), &description));
  EXPECT_NE(description.find("Virtual printer"), std::string::npos);
  EXPECT_FALSE(Lists(ports, stale.SlavePath()));
  std::filesystem::remove(liveFile);
  std::filesystem::remove(staleFile);
}

TEST(ComPortList, BuiltInUartsWithNoUartBehindThemAreLeftOut) {
  struct Case {
    const char* node;
    int type;
    bool phantom;
  };
  const Case cases[] = {
      {"/dev/ttyS0", PORT_16550A, false},    {"/dev/ttyS3", PORT_UNKNOWN, true},
      {"/dev/ttyS31", PORT_UNKNOWN, true},   {"/dev/ttyS1", -1, false},  // could not be asked: kept
      {"/dev/ttyUSB0", PORT_UNKNOWN, false},                             // other drivers say nothing by that number
      {"/dev/ttySC0", PORT_UNKNOWN, false},  {"/dev/ttyS", PORT_UNKNOWN, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPhantomUart(c.node, c.type), c.phantom) << c.node << " " << c.type;
}

// The list asks only about ttyS ports, and lists them by the answer. Whether this machine
// has any ttyS port decides how much can be seen; the reader never opens one.
TEST(ComPortList, TheListAsksTheUartTypeOfTtySPortsOnly) {
  std::mutex mutex;
  std::vector<std::string> asked;
  auto listWith = [&](int type) {
    SetUartTypeReader([&, type](const std::string& sysPath, const std::string& node) {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_NE(sysPath.find("/sys/"), std::string::npos) << sysPath;
      asked.push_back(node);
      return type;
    });
    std::vector<ComPortInfo> ports;
    EnumerateComPorts(ports);
    SysfsOnlyUartTypes().SetUp();
    return ports;
  };
  const auto phantoms = listWith(PORT_UNKNOWN);
  const std::vector<std::string> askedAboutPhantoms = asked;
  for (const std::string& node : askedAboutPhantoms) {
    EXPECT_EQ(node.rfind("/dev/ttyS", 0), 0u) << node;
    EXPECT_FALSE(Lists(phantoms, node)) << node;
  }
  asked.clear();
  const auto real = listWith(PORT_16550A);
  EXPECT_EQ(asked, askedAboutPhantoms);
  for (const std::string& node : asked) EXPECT_TRUE(Lists(real, node)) << node;
  if (asked.empty()) GTEST_SKIP() << "this machine lists no ttyS port";
}

class UartTypeFromSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/quillon-uart-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    sysDir = dir;
  }
  void TearDown() override { std::filesystem::remove_all(sysDir); }
  std::string sysDir;
};

TEST_F(UartTypeFromSysfs, TheAttributeAnswersWithoutOpeningTheDevice) {
  // No such device: reading it would fail, so the answer can only come from the attribute.
  for (const auto& [text, type] : {std::pair{"0\n", 0}, std::pair{"4\n", 4}, std::pair{"13", 13}}) {
    std::ofstream(sysDir + "/type") << text;
    EXPECT_EQ(ReadUartType(sysDir, sysDir + "/no-such-device"), type) << text;
  }
}

TEST_F(UartTypeFromSysfs, WithoutTheAttributeAPortThatCannotBeAskedGivesUnknown) {
  EXPECT_EQ(ReadUartType(sysDir, sysDir + "/no-such-device"), -1);
  // A pty opens, but its driver has no serial information to give.
  test::PtyPair pty;
  EXPECT_EQ(ReadUartType(sysDir, pty.SlavePath()), -1);
  std::ofstream(sysDir + "/type") << "garbage";
  EXPECT_EQ(ReadUartType(sysDir, pty.SlavePath()), -1);
}

}  // namespace
}  // namespace quillon
