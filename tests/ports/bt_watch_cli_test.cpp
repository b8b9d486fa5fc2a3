// quillon-cli provision --watch --link bt against the BlueZ mock on a private system bus:
// printers with the configured name are provisioned as searches find them, a virtual printer
// behind each one's connection.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/VirtualPrinter.h"
#include "tests/ports/bt_private_bus.h"
#include "tests/support/CliProcess.h"
#include "tests/support/CliRun.h"

namespace quillon {
namespace {

// Sets an environment variable for the test's programs; puts the old value back.
class ScopedEnv {
 public:
  // Keeps the pointer, not a copy, so the name must outlive the object; a string literal does.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv, which may invalidate what getenv returned. A variable that was not set
    // leaves old_ empty, so the destructor can tell unset from set to nothing.
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A virtual printer on each device's connection, as soon as the program has one.
class PrintersBehind {
 public:
  // One index ties a path, its printer and its descriptor together. All three lists are filled
  // before the thread starts and keep their size afterwards. The bus must outlive this object,
  // because the thread calls it by reference.
  PrintersBehind(test::PrivateBlueZ& bluez, std::vector<std::string> paths) : paths_(std::move(paths)) {
    for (std::size_t i = 0; i < paths_.size(); ++i) printers_.push_back(std::make_unique<sim::VirtualPrinter>());
    fds_.assign(paths_.size(), -1);
    thread_ = std::thread([this, &bluez] {
      while (!stop_) {
        for (std::size_t i = 0; i < paths_.size(); ++i) {
          // The first connection of a device is kept for good; a later one to the same device gets
          // no printer behind it.
          if (fds_[i] >= 0) continue;
          fds_[i] = bluez.PrinterSocket(paths_[i]);
          if (fds_[i] >= 0) printers_[i]->Start(fds_[i]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  // The thread is joined first because it writes fds_ and starts printers; after that the lists
  // need no lock. The join can last as long as a PrinterSocket call in progress. Each printer is
  // stopped before its descriptor is closed.
  ~PrintersBehind() {
    stop_ = true;
    thread_.join();
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      printers_[i]->Stop();
      if (fds_[i] >= 0) ::close(fds_[i]);
    }
  }
  sim::VirtualPrinter& Printer(std::size_t i) { return *printers_[i]; }

 private:
  std::vector<std::string> paths_;
  std::vector<std::unique_ptr<sim::VirtualPrinter>> printers_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Gives each test a bus of its own, a directory with the configuration and the plan, and an
// environment that makes the private bus the system bus. Adapters and devices are left to the
// tests.
class BtWatchCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs
    // and finds dir_ empty and the pointers null.
    if (const char* why = test::DBusTestsUnsupported()) GTEST_SKIP() << why;
    // The same PIN as PAIR_PWD below, so a printer without a PIN of its own pairs with the
    // configured one.
    bluez_ = std::make_unique<test::PrivateBlueZ>("2468");
    ASSERT_TRUE(bluez_->Ready()) << bluez_->Why();
    dir_ = std::filesystem::temp_directory_path() / ("quillon-bt-watch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // program reads it. In the plan, {n:03} turns number 1 into SHOP-001.
    std::ofstream(File("Tarnwell.ini")) << "[BT]\nDEV_NAME=KELVANE\nPAIR_PWD=2468\n";
    std::ofstream(File("plan.ini")) << "[set]\nname = SHOP-{n:03}\nbold = on\n[selftest]\n";
    systemBus_ = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", bluez_->Address());
    // Keeps the programs' user data out of the real home and lets it go with the directory.
    dataHome_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", File("data"));
  }

  void TearDown() override {
    // The environment goes back in the reverse order of SetUp. The bus itself lives until the
    // fixture is destroyed.
    dataHome_.reset();
    systemBus_.reset();
    // The path is empty when SetUp stopped early, and then there is nothing to remove.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  // The extra options come last, after a complete watch command line.
  std::vector<std::string> Watch(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args{
        "--config", File("Tarnwell.ini"), "provision",        File("plan.ini"), "--watch", "--link",
        "bt",       "--report",           File("report.json")};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  QJsonObject Json(const std::string& text) const {
    // Text that is not JSON gives an empty object, so the expectations fail with their message
    // instead of the test crashing.
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
  }

  std::unique_ptr<test::PrivateBlueZ> bluez_;
  std::filesystem::path dir_;
  std::unique_ptr<ScopedEnv> systemBus_;
  std::unique_ptr<ScopedEnv> dataHome_;
};

// One printer BlueZ knew before the watch, one that a search finds and names only in a later
// round, and a stranger in range: the two printers get consecutive numbers, the stranger is
// said once and never touched.
TEST_F(BtWatchCliTest, PrintersFoundByNameAreProvisionedOnceEachAndCtrlCEndsWithTheReport) {
  bluez_->AddAdapter("hci0");
  const std::string known = bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DE", "KELVANE");
  // Found 2 s into a search and named 4 s later, so it can be recognised only after about 6 s. Its
  // name differs from the configured KELVANE in case alone and must still match.
  const std::string found = bluez_->InRange("hci0", "00:1B:35:0A:BC:DF", "Kelvane", 2000, 4000);
  // Named 600 ms into a search, well before the second printer, so the watch has time to see it in
  // several rounds.
  const std::string stranger = bluez_->InRange("hci0", "00:1B:35:0A:BC:E1", "Phone", 300, 300);
  PrintersBehind printers(*bluez_, {known, found, stranger});

  test::CliProcess cli(Watch());
  ASSERT_TRUE(cli.WaitForOutput("Watching for Bluetooth printers named KELVANE")) << cli.Output();
  ASSERT_TRUE(cli.WaitForOutput(": selftest ok", 2, 60000)) << cli.Output();
  // Another round or two: nothing is taken again, nothing said again.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  cli.Interrupt();
  const test::CliResult run = cli.Wait(30000);
  const std::string said = run.out + run.err;
  // Ctrl-C is the regular end of a watch, so it must not count as a failure.
  EXPECT_EQ(run.exitCode, 0) << said;

  // The known printer needs no search and takes number 1; the one recognised seconds later gets
  // number 2.
  EXPECT_EQ(printers.Printer(0).State().device_name, "SHOP-001");
  EXPECT_EQ(printers.Printer(1).State().device_name, "SHOP-002");
  EXPECT_EQ(printers.Printer(1).State().bold, 1);
  EXPECT_TRUE(printers.Printer(2).State().commands.empty()) << said;
  // One request for each printer; a repeated pairing or an attempt on the stranger would raise the
  // count.
  EXPECT_EQ(bluez_->PinRequests(), 2) << said;
  EXPECT_EQ(test::Count(said, ": found"), 2) << said;
  // The program prints addresses in lower case although the mock was given upper case.
  EXPECT_EQ(test::Count(said, "bt:00:1b:35:0a:bc:e1: ignored: named \"Phone\""), 1) << said;

  std::ifstream reportFile(File("report.json"));
  const QJsonObject report = Json(std::string(std::istreambuf_iterator<char>(reportFile), {}));
  EXPECT_TRUE(report["ok"].toBool()) << said;
  const QJsonArray listed = report["printers"].toArray();
  ASSERT_EQ(listed.size(), 2) << said;
  EXPECT_EQ(listed[0].toObject()["port"].toString(), "bt:00:1b:35:0a:bc:de");
  EXPECT_EQ(listed[0].toObject()["name"].toString(), "SHOP-001");
  EXPECT_EQ(listed[1].toObject()["port"].toString(), "bt:00:1b:35:0a:bc:df");
  EXPECT_EQ(listed[1].toObject()["name"].toString(), "SHOP-002");

  const test::CliResult ledger = test::RunCli({"ledger", "export", "--json"});
  const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(ledger.out)).array();
  ASSERT_EQ(rows.size(), 2) << ledger.out << ledger.err;
  // Rows are matched by their number, not their place, so the order of the export does not matter.
  // The ledger's identity has the address in upper case, unlike the port in the report.
  for (int i = 0; i < 2; ++i) {
    const QJsonObject row = rows[i].toObject();
    const QString address = row["number"].toInt() == 1 ? "00:1B:35:0A:BC:DE" : "00:1B:35:0A:BC:DF";
    EXPECT_EQ(row["identity"].toString(), "bt:" + address) << ledger.out;
  }
}

using BtProvisionCliTest = BtWatchCliTest;

// Printers that pair with PINs of their own, each given to its address in the plan's
// [pairing]; a printer the plan names no PIN for pairs with the configured one. Each pairing
// is answered with that printer's PIN, and nothing else is tried.
TEST_F(BtProvisionCliTest, APlanPairsEachPrinterWithItsOwnPin) {
  bluez_->AddAdapter("hci0");
  const std::vector<std::string> addresses = {"00:1B:35:0A:BC:DE", "00:1B:35:0A:BC:DF", "00:1B:35:0A:BC:E0"};
  std::vector<std::string> paths;
  for (const std::string& address : addresses) paths.push_back(bluez_->AddDevice("hci0", address, "KELVANE"));
  // The third printer gets no PIN here and keeps the 2468 the bus was started with.
  bluez_->SetPin(addresses[0], "Qx71");
  bluez_->SetPin(addresses[1], "Wz84");
  PrintersBehind printers(*bluez_, paths);
  // Overwrites the plan from SetUp. One address is in lower case and the other in upper case, and
  // both must find their printer.
  std::ofstream(File("plan.ini")) << "[pairing]\n00:1b:35:0a:bc:de = Qx71\n00:1B:35:0A:BC:DF = Wz84\n"
                                  << "[set]\nname = SHOP-{n:03}\n[selftest]\n";

  std::vector<std::string> args{"--config", File("Tarnwell.ini"), "provision", File("plan.ini")};
  for (const std::string& address : addresses) args.insert(args.end(), {"--port", "bt:" + address});
  const test::CliResult run = test::RunCli(args, 60000);
  const std::string said = run.out + run.err;
  EXPECT_EQ(run.exitCode, 0) << said;

  // Numbers follow the order of the --port options: index 0 is SHOP-001, index 2 is SHOP-003.
  for (std::size_t i = 0; i < addresses.size(); ++i)
    EXPECT_EQ(printers.Printer(i).State().device_name, "SHOP-00" + std::to_string(i + 1)) << said;
  std::vector<std::string> given = bluez_->PinsGiven();
  // Sorted because the pairings may be answered in any order. Exactly three entries also show that
  // no second PIN was tried on a printer.
  std::sort(given.begin(), given.end());
  EXPECT_EQ(given,
            (std::vector<std::string>{"00:1B:35:0A:BC:DE Qx71", "00:1B:35:0A:BC:DF Wz84", "00:1B:35:0A:BC:E0 2468"}))
      << said;
  EXPECT_EQ(said.find("Qx71"), std::string::npos) << "a PIN is never shown: " << said;
}

// Two printers named on the command line, paired and connected at once by the run's threads;
// then two programs at once, one on each printer.
TEST_F(BtWatchCliTest, TwoAddressesAreProvisionedAtOnceAndTwoProgramsShareTheRadio) {
  bluez_->AddAdapter("hci0");
  const std::string first = bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DE", "KELVANE");
  const std::string second = bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DF", "KELVANE");
  PrintersBehind printers(*bluez_, {first, second});
  const test::CliResult run = test::RunCli({"--config", File("Tarnwell.ini"), "provision", File("plan.ini"), "--port",
                                            "bt:00:1b:35:0a:bc:de", "--port", "bt:00:1b:35:0a:bc:df"},
                                           60000);
  const std::string said = run.out + run.err;
  EXPECT_EQ(run.exitCode, 0) << said;
  EXPECT_NE(said.find("2 of 2 printers provisioned"), std::string::npos) << said;
  // One PIN request for each printer: pairing side by side must not make either of them ask again.
  EXPECT_EQ(bluez_->PinRequests(), 2) << said;
  std::vector<std::string> names{printers.Printer(0).State().device_name, printers.Printer(1).State().device_name};
  // Either printer may get SHOP-001; what counts is that the two numbers differ and none is left
  // out.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SHOP-001", "SHOP-002"})) << said;
}

// No adapter is added, so the refusal must come from the options alone: exit code 2, where a
// missing adapter gives 1. The absent report shows that the run stopped before writing anything.
TEST_F(BtWatchCliTest, WatchingOverBluetoothRefusesWhatOnlySerialPortsHave) {
  struct Case {
    std::vector<std::string> more;
    const char* option;
  };
  // The second case carries --match as well, yet the message must name --presence.
  const Case cases[] = {{{"--match", "/dev/ttyUSB*"}, "--match"}, {{"--match", "x", "--presence"}, "--presence"}};
  for (const Case& c : cases) {
    const test::CliResult run = test::RunCli(Watch(c.more));
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(std::string(c.option) + " cannot be used with it"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(File("report.json"))) << c.option;
  }
}

// No test device is set up and nobody interrupts the program: the watch must end by itself instead
// of waiting for an adapter.
TEST_F(BtWatchCliTest, WithoutAnAdapterTheWatchSaysSoAndEnds) {
  const test::CliResult run = test::RunCli(Watch());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Local BlueTooth device is not found!"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quillon
