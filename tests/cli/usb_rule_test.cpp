// quillon-cli usb rule: the udev rule for the printer the configuration names, and the
// permission hint a refused serial port gets on the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/CliRun.h"
#include "tests/support/Pty.h"

namespace quillon {
namespace {

using test::RunCli;

std::string ConfigFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path) << text;
  return path;
}

TEST(CliUsbRule, PrintsARuleForTheConfiguredIds) {
  const struct {
    const char* name;
    const char* ini;
    const char* ids;
  } cases[] = {
      // The kernel names the HID device with upper-case hex: a match is case-sensitive.
      {"upper.ini", "[USBSET]\nVID=1A2B\nPID=0203\n", "KERNELS==\"0003:1A2B:0203.*\""},
      {"prefixed.ini", "[usbset]\nvid=0x4b43\npid = 3538\n", "KERNELS==\"0003:4B43:3538.*\""},
      {"short.ini", "[USBSET]\nVID=483\nPID=5740\n", "KERNELS==\"0003:0483:5740.*\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = RunCli({"--config", ConfigFile(c.name, c.ini), "usb", "rule"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string rule = std::string("KERNEL==\"hidraw*\", SUBSYSTEM==\"hidraw\", ") + c.ids +
                             ", MODE=\"0660\", GROUP=\"plugdev\", TAG+=\"uaccess\"\n";
    EXPECT_NE(run.out.find(rule), std::string::npos) << run.out;
    // Every other line is a comment, so the output can go into the rules folder as it is.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("KERNEL", 0) != 0) {
        EXPECT_EQ(line.rfind("#", 0), 0u) << line;
      }
    }
  }
}

TEST(CliUsbRule, RefusesIdsThatMatchNoPrinter) {
  const struct {
    const char* name;
    const char* ini;
  } cases[] = {
      {"none.ini", "[BT]\nDEV_NAME=KELVANE\n"},
      {"zero.ini", "[USBSET]\nVID=0\nPID=0203\n"},
      {"wide.ini", "[USBSET]\nVID=10000\nPID=0203\n"},
      {"text.ini", "[USBSET]\nVID=printer\nPID=0203\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = RunCli({"--config", ConfigFile(c.name, c.ini), "usb", "rule"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("set VID and PID in the [USBSET] section of Tarnwell.ini"), std::string::npos) << run.err;
  }
}

TEST(CliSerialAccess, RefusedPortNamesTheDialoutGroup) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens any port: run the suite as a normal user";
  test::PtyPair pty;
  ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
  const auto run = RunCli({"--port", pty.SlavePath(), "send", "--text", "+TIME?"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(pty.SlavePath() + ": Permission denied"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("sudo usermod -aG dialout $USER"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quillon
