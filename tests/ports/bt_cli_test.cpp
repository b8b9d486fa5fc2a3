// quillon-cli over Bluetooth, with the system bus pointed at a private one.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/VirtualPrinter.h"
#include "tests/ports/bt_private_bus.h"

namespace quillon {
namespace {

// Runs the real quillon-cli through a shell and judges it by its exit status, its printed text and
// what reached the printer's end of the link. The private bus address goes to the child in its
// environment, so the mock BlueZ of this process serves it. For commands that need answers, the
// fixture runs the child on a second thread while the test thread waits for the link and puts a
// virtual printer on it. Printer state is read after the child has ended and the virtual printer
// has been stopped.
struct CliRun {
  // The exit code, or -1 when the shell could not be started or the command was ended by a signal.
  int status;
  std::string output;  // stdout and stderr together
};

CliRun RunCli(const std::string& systemBus, const std::string& args) {
  // The assignment in front of the command holds for that child alone and leaves this process's
  // environment as it was. The quotes keep a ';' in a bus address from ending the command; args go
  // in unquoted, so the shell splits them into words.
  const std::string command = "DBUS_SYSTEM_BUS_ADDRESS='" + systemBus + "' " + QUILLON_CLI_PATH + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  CliRun run{-1, {}};
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  // Reached once the output has ended; pclose then waits for the child, so no part of the run goes
  // on after RunCli returns.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(BtCliTest, ScanWithoutBlueZSaysTheRadioIsMissingAndFails) {
  // No private bus is started here: the address names a socket that does not exist, so the CLI
  // fails to reach BlueZ at all.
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
  // Both names match the configured one apart from case, so only --device can decide between them;
  // the second is wanted, which a plain first match would miss.
  const std::string chosen = bluez.AddDevice("hci0", "00:1B:35:0A:BC:DF", "Kelvane");
  const auto config =
      std::filesystem::temp_directory_path() / ("quillon-bt-cli-" + std::to_string(::getpid()) + ".ini");
  // The unnamed stream is destroyed at the end of the statement, so the text is on disk before the
  // CLI reads it.
  std::ofstream(config) << "[BT]\nDEV_NAME=KELVANE\nPAIR_PWD=2468\n";

  const CliRun run =
      RunCli(bluez.Address(), "--config " + config.string() + " --link bt --device 00:1b:35:0a:bc:df selftest");
  // Removed ahead of the checks, so a failing ASSERT leaves no file behind.
  std::filesystem::remove(config);

  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(bluez.PinRequests(), 1);
  // The link is gone with the program; what it sent waits at the printer's end.
  const int printer = bluez.PrinterSocket(chosen);
  ASSERT_GE(printer, 0) << run.output;
  std::string received;
  char buffer[64];
  for (ssize_t n; (n = ::recv(printer, buffer, sizeof buffer, 0)) > 0;)
    received.append(buffer, static_cast<std::size_t>(n));
  ::close(printer);
  // rfind from position 0 can match only at the very start, so this is a prefix test; whatever
  // follows +SELFTEST is left open.
  EXPECT_EQ(received.rfind("+SELFTEST", 0), 0u) << received;
}

// BlueZ as it is: the RFCOMM socket handed over non-blocking, and a printer whose answers
// come 0.7 s after the host started to wait for them. The virtual printer serves the
// printer's end of the link while the real quillon-cli runs.
class BtCliLatePrinterTest : public ::testing::Test {
 protected:
  static constexpr int kReplyDelayMs = 700;

  void SetUp() override {
    if (const char* why = test::DBusTestsUnsupported()) GTEST_SKIP() << why;
    bluez_ = std::make_unique<test::PrivateBlueZ>("2468", kReplyDelayMs);
    ASSERT_TRUE(bluez_->Ready()) << bluez_->Why();
    bluez_->AddAdapter("hci0");
    device_ = bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DE", "KELVANE");
    // Set only after the skip and the readiness check, so an empty dir_ tells TearDown, which runs
    // even after a skip, that there is nothing to remove.
    dir_ = std::filesystem::temp_directory_path() / ("quillon-bt-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    config_ = (dir_ / "Tarnwell.ini").string();
    std::ofstream(config_) << "[BT]\nDEV_NAME=KELVANE\nPAIR_PWD=2468\n";
  }

  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Runs the CLI to its end with the printer on the link it opens.
  CliRun RunWithPrinter(const std::string& args) {
    CliRun run{-1, {}};
    // RunCli blocks until the child ends, but the printer has to answer while the child runs,
    // hence the thread. It writes run by reference, so run may be read only after the join.
    std::thread cli([&] { run = RunCli(bluez_->Address(), "--config " + config_ + " --link bt " + args); });
    int fd = -1;
    // 600 tries 50 ms apart give the CLI about 30 s to connect. If it never does, fd stays -1, no
    // printer is started, and the child's own output tells why.
    for (int i = 0; i < 600 && fd < 0; ++i) {
      fd = bluez_->PrinterSocket(device_);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (fd >= 0) printer_.Start(fd);
    cli.join();
    printer_.Stop();
    // Closed after Stop, since the virtual printer was started on this descriptor and its number
    // can be reused once closed.
    if (fd >= 0) ::close(fd);
    return run;
  }

  std::unique_ptr<test::PrivateBlueZ> bluez_;
  std::string device_;
  std::filesystem::path dir_;
  std::string config_;
  sim::VirtualPrinter printer_;
};

TEST_F(BtCliLatePrinterTest, SetWritesNamePinAndSettings) {
  const CliRun run = RunWithPrinter("set --name Shop-7 --pin 8642 --language 3 --font 8x16 --bold on --reverse on");
  EXPECT_EQ(run.status, 0) << run.output;
  const auto state = printer_.State();
  EXPECT_EQ(state.device_name, "Shop-7");
  EXPECT_EQ(state.pin, "8642");
  EXPECT_EQ(state.language, 3);
  // The printer holds the font as a number: 8x16 on the command line arrives as 1.
  EXPECT_EQ(state.font, 1);
  EXPECT_EQ(state.bold, 1);
  EXPECT_EQ(state.reverse, 1);
  EXPECT_EQ(bluez_->PinRequests(), 1);
  EXPECT_FALSE(bluez_->AdapterProperty("hci0", "Discoverable")) << "put back when the program ended";
}

TEST_F(BtCliLatePrinterTest, DownloadFontDeliversThePackByteExact) {
  // The link is opened by the job's worker while the main thread waits for the job.
  std::vector<std::uint8_t> pack(3000);
  // The i / 7 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is 36.
  // A piece delivered at the wrong place therefore shows in the comparison.
  for (std::size_t i = 0; i < pack.size(); ++i) pack[i] = static_cast<std::uint8_t>((i * 31 + i / 7) & 0xFF);
  const auto file = dir_ / "GB2312.fnt";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pack.data()), std::streamsize(pack.size()));
  const CliRun run = RunWithPrinter("download font " + file.string());
  EXPECT_EQ(run.status, 0) << run.output;
  const auto state = printer_.State();
  ASSERT_EQ(state.images.size(), 1u) << run.output;
  EXPECT_EQ(state.images[0].kind, "font");
  // The printer gets the bare file name, without the directory given on the command line.
  EXPECT_EQ(state.images[0].name, "GB2312.fnt");
  EXPECT_EQ(state.images[0].data, pack);
  EXPECT_FALSE(bluez_->AdapterProperty("hci0", "Discoverable")) << "put back when the program ended";
}

}  // namespace
}  // namespace quillon
