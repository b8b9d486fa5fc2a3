// Every command that talks to a printer says why its link could not be opened, in that link's
// own words, and exits non-zero.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/CliRun.h"
#include "tests/support/Pty.h"

namespace quillon {
namespace {

using test::RunCli;

std::vector<std::vector<std::string>> PrinterCommands(const std::string& file) {
  return {{"selftest"}, {"autotest", "--stop"},     {"send", "--text", "+TIME?"},  {"set", "--bold", "on"},
          {"reset"},    {"download", "font", file}, {"download", "firmware", file}};
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += a + " ";
  return text;
}

TEST(CliLinkOpen, SerialFailureGivesTheSystemsReason) {
  const std::string file = ::testing::TempDir() + "/image.bin";
  std::ofstream(file, std::ios::binary) << "image";

  // A port another program holds: this test process takes the lock the CLI's open asks for.
  test::PtyPair held;
  const std::string heldPath = held.SlavePath();
  const int holder = ::open(heldPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  const struct {
    std::string port;
    std::string message;
  } ports[] = {
      {"/dev/quillon-no-such-port", "Open Serial Port Failed! /dev/quillon-no-such-port: No such file or directory"},
      {heldPath, "Open Serial Port Failed! " + heldPath + ": Device or resource busy"},
  };
  for (const auto& p : ports) {
    for (auto args : PrinterCommands(file)) {
      args.insert(args.begin(), {"--port", p.port});
      const auto run = RunCli(args);
      EXPECT_NE(run.exitCode, 0) << Joined(args);
      EXPECT_NE(run.err.find(p.message), std::string::npos) << Joined(args) << "\n" << run.err;
    }
  }
  ::close(holder);
}

TEST(CliLinkOpen, EachLinkSaysItsOwnSummary) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"selftest"}, "Please set COM port first！"},
      {{"set"}, "Please set COM port first！"},
      // No USB bus here, and no Bluetooth service on the bus.
      {{"--link", "usb", "selftest"}, "Open USB Port Failed! No USB printer with VID"},
      {{"--link", "usb", "reset"}, "Open USB Port Failed! No USB printer with VID"},
  };
  for (const auto& c : cases) {
    const auto run = RunCli(c.args);
    EXPECT_NE(run.exitCode, 0) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// The configured IDs travel with the USB link however it is named; a device path given with
// usb: is looked for at that path.
TEST(CliLinkOpen, AUsbLinkLooksForTheConfiguredPrinter) {
  const std::string config = ::testing::TempDir() + "/quillon-usb-ids.ini";
  std::ofstream(config) << "[USBSET]\nVID=0x1a2b\nPID=0x0203\n";
  const std::string notFound = "Open USB Port Failed! No USB printer with VID 1A2B and PID 0203 is connected.";
  for (const std::vector<std::string>& link :
       {std::vector<std::string>{"--link", "usb"}, {"--port", "usb:"}, {"--port", "usb:/dev/quillon-no-hidraw"}}) {
    std::vector<std::string> args{"--config", config};
    args.insert(args.end(), link.begin(), link.end());
    args.push_back("selftest");
    const auto run = RunCli(args);
    EXPECT_EQ(run.exitCode, 1) << Joined(args);
    EXPECT_NE(run.err.find(notFound), std::string::npos) << Joined(args) << "\n" << run.err;
  }
}

}  // namespace
}  // namespace quillon
