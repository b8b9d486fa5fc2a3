// quillon-cli over Bluetooth, with the system bus pointed at a private one.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/ports/bt_private_bus.h"

namespace quillon {
namespace {

struct CliRun {
  int status;
  std::string output;  // stdout and stderr together
};

CliRun RunCli(const std::string& systemBus, const std::string& args) {
  const std::string command = "DBUS_SYSTEM_BUS_ADDRESS='" + systemBus + "' " + QUILLON_CLI_PATH + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  CliRun run{-1, {}};
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(BtCliTest, ScanWithoutBlueZSaysTheRadioIsMissingAndFails) {
  if (const char* why = test::QtDBusUntestable()) GTEST_SKIP() << why;
  const CliRun run = RunCli("unix:path=/nonexistent/quillon-bus", "--link bt bt scan");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("Local BlueTooth device is not found!"), std::string::npos) << run.output;
}

TEST(BtCliTest, SelfTestPairsAndConnectsToTheChosenPrinter) {
  if (const char* why = test::DBusTestsUnsupported()) GTEST_SKIP() << why;
  test::PrivateBlueZ bluez("2468");
  ASSERT_TRUE(bluez.Ready()) << bluez.Why();
  bluez.AddAdapter("hci0");
  bluez.AddDevice("hci0", "00:1B:35:0A:BC:DE", "KELVANE");
  const std::string chosen = bluez.AddDevice("hci0", "00:1B:35:0A:BC:DF", "Kelvane");
  const auto config = std::filesystem::temp_directory_path() / ("quillon-bt-cli-" + std::to_string(::getpid()) + ".ini");
  std::ofstream(config) << "[BT]\nDEV_NAME=KELVANE\nPAIR_PWD=2468\n";

  const CliRun run =
      RunCli(bluez.Address(), "--config " + config.string() + " --link bt --device 00:1b:35:0a:bc:df selftest");
  std::filesystem::remove(config);

  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(bluez.PinRequests(), 1);
  // The link is gone with the program; what it sent waits at the printer's end.
  const int printer = bluez.PrinterSocket(chosen);
  ASSERT_GE(printer, 0) << run.output;
  std::string received;
  char buffer[64];
  for (ssize_t n; (n = ::recv(printer, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  ::close(printer);
  EXPECT_EQ(received.rfind("+SELFTEST", 0), 0u) << received;
}

}  // namespace
}  // namespace quillon
