// The serial port list offers virtual printers (in-process and standalone) next to real ports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ports/serial/ComPortList.h"
#include "tests/support/Pty.h"

namespace quillon {
namespace {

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
  std::filesystem::create_directories(dir);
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

}  // namespace
}  // namespace quillon
