// The BlueZ backend against a BlueZ mock on a private bus: lookup and search by name,
// pairing answered by our agent, the serial connection handed over through our profile,
// and what the link leaves of the machine's Bluetooth set-up.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "download/DownloadJob.h"
#include "ports/LinkAddress.h"
#include "ports/bluetooth/BtAddress.h"
#include "ports/bluetooth/BthPort.h"
#include "ports/bluetooth/bluez/BlueZStack.h"
#include "protocol/ParamTransaction.h"
#include "protocol/ParamValues.h"
#include "sim/VirtualPrinter.h"
#include "tests/ports/bt_private_bus.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

constexpr std::uint64_t kPrinter = 0x001b350abcdeull;
constexpr std::uint64_t kLowerCase = 0x001b350abcdfull;

class BlueZLinkTest : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  void SetUp() override { StartBlueZ(0); }

  // The printer's answers reach the host replyDelayMs late (real time).
  void StartBlueZ(int replyDelayMs) {
    if (const char* why = test::DBusTestsUnsupported()) GTEST_SKIP() << why;
    LinkSettings settings;
    settings.printerName = "KELVANE";
    settings.pairPin = "1234";
    Desk().UseSettings(settings);
    bluez_ = std::make_unique<test::PrivateBlueZ>("1234", replyDelayMs);
    ASSERT_TRUE(bluez_->Ready()) << bluez_->Why();
  }

  void TearDown() override {
    if (!bluez_) return;
    ResetDesk();
    SetBluetoothStack(nullptr);
    stack_.reset();
    bluez_.reset();
  }

  // Our stack on the private bus, installed for the ports.
  void UseStack() {
    stack_ = std::make_unique<BlueZStack>(bluez_->Address());
    SetBluetoothStack(stack_.get());
  }

  std::string AddPrinters() {
    bluez_->AddAdapter("hci0");
    const std::string path = bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DE", "KELVANE");
    bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DF", "kelvane");
    bluez_->AddDevice("hci0", "00:1B:35:0A:BC:E0", "KELVANE-2");
    bluez_->AddDevice("hci0", "00:1B:35:0A:BC:E1", "Phone");
    return path;
  }

  test::RecordingUi ui;
  std::unique_ptr<test::PrivateBlueZ> bluez_;
  std::unique_ptr<BlueZStack> stack_;
};

TEST_F(BlueZLinkTest, KnownAndSearchedPrintersAreFoundByNameOnTheFirstAdapter) {
  AddPrinters();
  UseStack();
  CBlueTooth bt;
  ASSERT_EQ(bt.FindRadios(), 1);
  EXPECT_EQ(bt.Radios()[0], "/org/bluez/hci0");
  ASSERT_EQ(bt.LookupDevices(), 2);
  EXPECT_EQ(bt.Devices()[0].address, kPrinter);
  EXPECT_EQ(bt.Devices()[0].name, "KELVANE");
  EXPECT_EQ(bt.Devices()[1].address, kLowerCase);

  clock::ScopedScale fast(0.001);
  EXPECT_EQ(bt.InquireDevices("/org/bluez/hci0", BtSearchFlags{}, 30), 2);
  EXPECT_EQ(bt.InquireDevices("/org/bluez/hci9", BtSearchFlags{}, 30), -1);
}

// BlueZ forgets a printer it has not paired with soon after the search that found it: one
// wanted by its address is searched for again; one wanted by its name is not.
TEST_F(BlueZLinkTest, APrinterWantedByItsAddressThatBlueZForgotIsSearchedFor) {
  bluez_->AddAdapter("hci0");
  bluez_->InRange("hci0", "00:1B:35:0A:BC:DE", "KELVANE", 300, 100);
  UseStack();
  clock::ScopedScale fast(0.2);
  CBlueTooth byName;
  EXPECT_EQ(byName.LookupDevices(), 0);
  CBlueTooth byAddress;
  byAddress.SetWantedAddress(kPrinter);
  ASSERT_EQ(byAddress.LookupDevices(), 1);
  EXPECT_EQ(byAddress.Devices()[0].address, kPrinter);
}

// Links opened at once (a provisioning run) search at once: they share the program's one
// discovery session, and each finds its printer.
TEST_F(BlueZLinkTest, SearchesOnSeveralThreadsAtOnceEachFindTheirPrinter) {
  bluez_->AddAdapter("hci0");
  const std::vector<std::uint64_t> wanted = {kPrinter, kLowerCase};
  bluez_->InRange("hci0", "00:1B:35:0A:BC:DE", "KELVANE", 300, 100);
  bluez_->InRange("hci0", "00:1B:35:0A:BC:DF", "KELVANE", 600, 100);
  UseStack();
  clock::ScopedScale fast(0.2);
  std::vector<int> found(wanted.size(), -2);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < wanted.size(); ++i)
    threads.emplace_back([&, i] {
      CBlueTooth search;
      search.SetWantedAddress(wanted[i]);
      found[i] = search.LookupDevices();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(found, (std::vector<int>{1, 1}));
  EXPECT_FALSE(bluez_->AdapterProperty("hci0", "Discovering")) << "the last search ended it";
}

TEST_F(BlueZLinkTest, PairingAsksOurAgentForThePinAndTheConnectionCarriesBytesBothWays) {
  const std::string device = AddPrinters();
  UseStack();
  ui.chooseAnswer = 0;
  Desk().Select(PORT_BT);
  ASSERT_TRUE(Desk().Open()) << ::testing::PrintToString(ui.Messages());
  EXPECT_EQ(bluez_->PinRequests(), 1);
  EXPECT_EQ(ui.ChooseCalls(), 1);

  const int printer = bluez_->PrinterSocket(device);
  ASSERT_GE(printer, 0);
  ASSERT_EQ(Desk().Port()->Write("+SELFTEST\r\n", 11), 11);
  char got[32] = {};
  ASSERT_EQ(::recv(printer, got, sizeof got, 0), 11);
  EXPECT_EQ(std::string(got, 11), "+SELFTEST\r\n");
  ASSERT_EQ(::send(printer, "OK\r\n", 4, 0), 4);
  char reply[8] = {};
  EXPECT_EQ(Desk().Port()->Read(reply, sizeof reply, 0), 4);
  EXPECT_EQ(std::string(reply, 4), "OK\r\n");

  // Opening again (as every transaction does) keeps the connection and asks for nothing.
  EXPECT_TRUE(Desk().Open());
  EXPECT_EQ(bluez_->PinRequests(), 1);

  ui.Clear();
  Desk().Close();
  EXPECT_FALSE(Desk().Port()->IsOpen());
  EXPECT_EQ(ui.MainMessageIds(), (std::vector<int>{WM_PORT_CLOSED, WM_PORT_CLOSED}))
      << "the port's and the desktop link's";
  EXPECT_EQ(::recv(printer, got, sizeof got, 0), 0) << "the printer sees the link go";
  ::close(printer);
}

// A provisioning run opens its printers' links on threads of their own, all at once: each
// pairing and connection is answered for its own printer.
TEST_F(BlueZLinkTest, LinksOpenedAtOnceOnSeveralThreadsEachReachTheirOwnPrinter) {
  bluez_->AddAdapter("hci0");
  const std::vector<std::string> addresses = {"00:1B:35:0A:BC:DE", "00:1B:35:0A:BC:DF", "00:1B:35:0A:BC:E0"};
  std::vector<std::string> paths;
  for (const std::string& address : addresses) paths.push_back(bluez_->AddDevice("hci0", address, "KELVANE"));
  UseStack();
  std::vector<BtAuthResult> paired(addresses.size(), BtAuthResult::Failed);
  std::vector<int> fds(addresses.size(), -1);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < addresses.size(); ++i)
    threads.emplace_back([&, i] {
      const std::uint64_t address = *ParseBtAddress(addresses[i]);
      paired[i] = stack_->Authenticate("/org/bluez/hci0", address, "1234");
      if (stack_->EnableSerialService(address) != BtServiceResult::Failed)
        stack_->Connect(address, kSerialPortServiceClass, &fds[i]);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(bluez_->PinRequests(), 3) << ui.diagLog.Text();
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(paired[i], BtAuthResult::Paired) << addresses[i];
    ASSERT_GE(fds[i], 0) << addresses[i];
    const std::string mark = "+" + addresses[i] + "\r\n";
    ASSERT_EQ(::send(fds[i], mark.data(), mark.size(), 0), static_cast<ssize_t>(mark.size()));
    const int printer = bluez_->PrinterSocket(paths[i]);
    ASSERT_GE(printer, 0);
    char got[64] = {};
    const ssize_t n = ::recv(printer, got, sizeof got, 0);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0u), mark);
    ::close(printer);
    ::close(fds[i]);
  }
}

namespace {

// Sends a line over the host's socket and returns what reached the printer's end of it.
std::string Carried(test::PrivateBlueZ& bluez, int hostFd, const std::string& devicePath, const std::string& line) {
  if (::send(hostFd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) return "(not sent)";
  const int printer = bluez.PrinterSocket(devicePath);
  if (printer < 0) return "(no printer end)";
  char got[64] = {};
  const ssize_t n = ::recv(printer, got, sizeof got, 0);
  ::close(printer);
  return std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0u);
}

}  // namespace

// Two programs, each its own connection to BlueZ, connect to their printers at once: each
// holds the serial port service only while it connects, and gets its own printer's socket.
TEST_F(BlueZLinkTest, TwoProgramsConnectAtOnceEachToItsOwnPrinter) {
  bluez_->AddAdapter("hci0");
  const std::vector<std::string> addresses = {"00:1B:35:0A:BC:DE", "00:1B:35:0A:BC:DF"};
  std::vector<std::string> paths;
  for (const std::string& address : addresses) {
    paths.push_back(bluez_->AddDevice("hci0", address, "KELVANE"));
    bluez_->PairDevice("hci0", address);
  }
  std::vector<std::unique_ptr<BlueZStack>> programs;
  for (std::size_t i = 0; i < addresses.size(); ++i)
    programs.push_back(std::make_unique<BlueZStack>(bluez_->Address()));
  std::vector<int> results(addresses.size(), -1), fds(addresses.size(), -1);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < addresses.size(); ++i)
    threads.emplace_back(
        [&, i] { results[i] = programs[i]->Connect(*ParseBtAddress(addresses[i]), kSerialPortServiceClass, &fds[i]); });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    SCOPED_TRACE(addresses[i]);
    ASSERT_EQ(results[i], 0) << ui.diagLog.Text();
    EXPECT_EQ(Carried(*bluez_, fds[i], paths[i], "+" + addresses[i] + "\r\n"), "+" + addresses[i] + "\r\n");
    ::close(fds[i]);
  }
  EXPECT_EQ(bluez_->Profiles(), std::vector<std::string>{}) << "nobody holds the service once connected";
}

// Another program holds the serial port service while it connects: ours waits for it, and
// says who is in the way when it never lets go.
TEST_F(BlueZLinkTest, AServiceHeldByAnotherProgramIsWaitedForThenReported) {
  bluez_->AddAdapter("hci0");
  const std::string path = bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DE", "KELVANE");
  bluez_->PairDevice("hci0", "00:1B:35:0A:BC:DE");
  UseStack();
  ASSERT_TRUE(bluez_->HoldSerialPortService("/other/program"));
  int fd = -1;
  int result = -1;
  std::thread connecting([&] { result = stack_->Connect(kPrinter, kSerialPortServiceClass, &fd); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(fd, -1) << "connected through the other program's registration";
  ASSERT_TRUE(bluez_->ReleaseSerialPortService("/other/program"));
  connecting.join();
  ASSERT_EQ(result, 0) << ui.diagLog.Text();
  EXPECT_EQ(Carried(*bluez_, fd, path, "+SELFTEST\r\n"), "+SELFTEST\r\n");
  ::close(fd);

  ASSERT_TRUE(bluez_->HoldSerialPortService("/other/program"));
  clock::ScopedScale fast(0.01);
  ui.diagLog.Clear();
  fd = -1;
  EXPECT_EQ(stack_->Connect(kPrinter, kSerialPortServiceClass, &fd), EBUSY);
  EXPECT_EQ(fd, -1);
  EXPECT_NE(ui.diagLog.Text().find("another program on this computer holds the serial port service"), std::string::npos)
      << ui.diagLog.Text();
  EXPECT_EQ(bluez_->Profiles(), std::vector<std::string>{"00001101-0000-1000-8000-00805f9b34fb /other/program"});
}

// BlueZ's discovery of a printer's services after its pairing was cut short (other printers
// pairing and connecting at the time): the link is dropped and made again, which discovers them.
TEST_F(BlueZLinkTest, ServicesLostToACutShortDiscoveryAreFoundOnANewLink) {
  bluez_->AddAdapter("hci0");
  const std::string path = bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DE", "KELVANE");
  bluez_->PairDevice("hci0", "00:1B:35:0A:BC:DE");
  bluez_->FailServiceDiscovery(path);
  UseStack();
  int fd = -1;
  ASSERT_EQ(stack_->Connect(kPrinter, kSerialPortServiceClass, &fd), 0) << ui.diagLog.Text();
  EXPECT_EQ(Carried(*bluez_, fd, path, "+SELFTEST\r\n"), "+SELFTEST\r\n");
  ::close(fd);
  EXPECT_EQ(bluez_->Profiles(), std::vector<std::string>{});
}

TEST_F(BlueZLinkTest, WrongPinFailsTheAuthentication) {
  bluez_->AddAdapter("hci0");
  bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DE", "KELVANE");
  UseStack();
  CBTHPort port;
  port.SetPairPin("0000");
  ASSERT_EQ(port.DiscoverAndSelect(), 1);
  port.Open(std::string("1"), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(bluez_->PinRequests(), 1);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Authenticate with remote bluetooth device  failed!"});
}

TEST_F(BlueZLinkTest, AlreadyPairedPrinterConnectsWithoutAskingForThePin) {
  bluez_->AddAdapter("hci0");
  bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DE", "KELVANE");
  bluez_->PairDevice("hci0", "00:1B:35:0A:BC:DE");
  UseStack();
  CBTHPort port;
  ASSERT_EQ(port.DiscoverAndSelect(), 1);
  port.Open(std::string("1"), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
  EXPECT_TRUE(port.IsOpen()) << ::testing::PrintToString(ui.Messages());
  EXPECT_EQ(bluez_->PinRequests(), 0);
}

TEST_F(BlueZLinkTest, WithoutAdapterOrWithoutBlueZTheRadioIsNotFound) {
  UseStack();  // BlueZ runs, but has no adapter
  CBTHPort port;
  EXPECT_EQ(port.DiscoverAndSelect(), 0);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Local BlueTooth device is not found!"});

  ui.Clear();
  BlueZStack nowhere("unix:path=/nonexistent/quillon-bus");
  SetBluetoothStack(&nowhere);
  CBTHPort lonely;
  EXPECT_EQ(lonely.DiscoverAndSelect(), 0);
  EXPECT_EQ(nowhere.KnownDevices(), std::nullopt);
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Local BlueTooth device is not found!"});
  SetBluetoothStack(stack_.get());
}

TEST_F(BlueZLinkTest, ParameterTransactionAndLogoReachAVirtualPrinterOverTheHandedOverSocket) {
  bluez_->AddAdapter("hci0");
  const std::string device = bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DE", "KELVANE");
  UseStack();
  Desk().Select(PORT_BT);
  ASSERT_TRUE(Desk().Open()) << ::testing::PrintToString(ui.Messages());
  const int fd = bluez_->PrinterSocket(device);
  ASSERT_GE(fd, 0);
  sim::VirtualPrinter printer;
  printer.Start(fd);

  clock::ScopedScale fast(0.1);
  test::RecordingLogBox pageLog;
  ParamValues values;
  values.deviceName = "Shop-7";
  values.pin = "8642";
  FixedParamSource source(values, &pageLog);
  EXPECT_TRUE(OnSetClicked(Desk(), source)) << pageLog.Text();
  EXPECT_TRUE(printer.WaitFor([](const sim::PrinterState& s) { return s.settings.size() >= 5; }, 5000));
  const auto state = printer.State();
  ASSERT_EQ(state.commands.size(), 5u);
  EXPECT_EQ(state.commands[2], "+RNAME BLUETOOTH:Shop-7");
  EXPECT_EQ(state.pin, "8642");

  // A logo in blocks, over the same connection.
  auto logo = std::make_shared<std::vector<std::uint8_t>>(48 * 40);
  for (std::size_t i = 0; i < logo->size(); ++i) logo->at(i) = static_cast<std::uint8_t>(i % 251);
  DownloadJob job;
  job.link = &Desk();
  job.image = logo;
  job.expectedBlocks = ExpectedBlockCount(logo->size());
  DownloadOutcome outcome;
  job.onDone = [&](const DownloadOutcome& o) { outcome = o; };
  DownloadLogoThread(job);
  EXPECT_EQ(outcome.end, DownloadEnd::Done) << outcome.message;
  ASSERT_TRUE(printer.WaitFor([](const sim::PrinterState& s) { return s.images.size() == 1; }, 5000));
  EXPECT_EQ(printer.State().images[0].kind, "logo");
  EXPECT_EQ(printer.State().images[0].data, *logo);
  printer.Stop();
  ::close(fd);
}

// As BlueZ does: the socket comes non-blocking and the printer answers 0.7 s after the host
// started to wait. The opener is a worker thread while the thread that runs the Qt
// application waits for it, as the CLI's main thread waits for a download job.
class BlueZLatePrinterTest : public BlueZLinkTest {
 protected:
  void SetUp() override { StartBlueZ(700); }
};

TEST_F(BlueZLatePrinterTest, WorkerOpensTheLinkWhileTheMainThreadWaitsAndReadsWaitForTheAnswer) {
  const std::string device = AddPrinters();
  UseStack();
  ui.chooseAnswer = 0;
  Desk().Select(PORT_BT);
  bool opened = false;
  std::thread worker([&] { opened = Desk().Open(); });
  worker.join();  // no event loop runs here meanwhile
  ASSERT_TRUE(opened) << ::testing::PrintToString(ui.Messages());
  EXPECT_EQ(bluez_->PinRequests(), 1);

  const int printer = bluez_->PrinterSocket(device);
  ASSERT_GE(printer, 0);
  ASSERT_EQ(Desk().Port()->Write("+SELFTEST\r\n", 11), 11);
  char got[32] = {};
  ASSERT_EQ(::recv(printer, got, sizeof got, 0), 11);
  ASSERT_EQ(::send(printer, "OK\r\n", 4, 0), 4);
  char reply[8] = {};
  EXPECT_EQ(Desk().Port()->Read(reply, sizeof reply, 0), 4);
  EXPECT_EQ(std::string(reply, 4), "OK\r\n");
  EXPECT_TRUE(Desk().Port()->IsOpen());
  ::close(printer);
}

TEST_F(BlueZLinkTest, OurAgentAnswersOnlyOurPairingAndTheDesktopsStaysTheDefault) {
  const std::string printerPath = AddPrinters();
  const std::string phone = "/org/bluez/hci0/dev_00_1B_35_0A_BC_E1";
  ASSERT_TRUE(bluez_->RegisterDefaultAgent("/desktop/agent"));
  bluez_->AskAboutStranger(phone);
  UseStack();
  ui.chooseAnswer = 0;
  Desk().Select(PORT_BT);
  ASSERT_TRUE(Desk().Open()) << ::testing::PrintToString(ui.Messages());
  EXPECT_EQ(bluez_->PinRequests(), 1) << "the printer's pairing asked our agent";
  EXPECT_EQ(bluez_->DefaultAgent(), "/desktop/agent");
  EXPECT_EQ(bluez_->Agents(), std::vector<std::string>{"/desktop/agent"}) << "ours goes with its pairing";
  // Asked about another device in the middle of our pairing, our agent refuses everything.
  EXPECT_EQ(bluez_->StrangerAnswers(),
            (std::vector<std::string>{
                "RequestPinCode org.bluez.Error.Rejected", "RequestPasskey org.bluez.Error.Rejected",
                "DisplayPinCode org.bluez.Error.Rejected", "DisplayPasskey org.bluez.Error.Rejected",
                "RequestConfirmation org.bluez.Error.Rejected", "RequestAuthorization org.bluez.Error.Rejected",
                "AuthorizeService org.bluez.Error.Rejected"}));
}

// Two links of one program on one adapter: the first to close leaves the adapter open to the
// other (BlueZ would drop its link), the last puts it back as the first found it.
TEST_F(BlueZLinkTest, AdapterIsPutBackOnlyWhenTheLastLinkCloses) {
  bluez_->AddAdapter("hci0");
  bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DE", "KELVANE");
  bluez_->AddDevice("hci0", "00:1B:35:0A:BC:DF", "KELVANE");
  bluez_->SetAdapterProperty("hci0", "Discoverable", false);
  bluez_->SetAdapterProperty("hci0", "Pairable", false);
  UseStack();
  std::vector<std::unique_ptr<CBTHPort>> links;
  for (const std::uint64_t address : {kPrinter, kLowerCase}) {
    links.push_back(std::make_unique<CBTHPort>());
    links.back()->SetPairPin("1234");
    links.back()->SetWantedAddress(address);
    ASSERT_EQ(links.back()->DiscoverAndSelect(), 1);
    links.back()->Open(std::string("1"), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false);
    ASSERT_TRUE(links.back()->IsOpen()) << ::testing::PrintToString(ui.Messages());
  }
  links[0]->Close();
  EXPECT_TRUE(bluez_->AdapterProperty("hci0", "Discoverable")) << "the other link still needs it";
  EXPECT_TRUE(bluez_->AdapterProperty("hci0", "Pairable"));
  links[1]->Close();
  EXPECT_FALSE(bluez_->AdapterProperty("hci0", "Discoverable"));
  EXPECT_FALSE(bluez_->AdapterProperty("hci0", "Pairable"));
}

TEST_F(BlueZLinkTest, AdapterIsPutBackAsTheLinkFoundItWhenTheLinkCloses) {
  AddPrinters();
  UseStack();
  ui.chooseAnswer = 0;
  Desk().Select(PORT_BT);
  struct Case {
    bool discoverable, pairable;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(::testing::Message() << "discoverable " << c.discoverable << ", pairable " << c.pairable);
    bluez_->SetAdapterProperty("hci0", "Discoverable", c.discoverable);
    bluez_->SetAdapterProperty("hci0", "Pairable", c.pairable);
    ASSERT_TRUE(Desk().Open()) << ::testing::PrintToString(ui.Messages());
    ASSERT_TRUE(Desk().Open());
    EXPECT_TRUE(bluez_->AdapterProperty("hci0", "Discoverable"));
    EXPECT_TRUE(bluez_->AdapterProperty("hci0", "Pairable"));
    Desk().Close();
    EXPECT_EQ(bluez_->AdapterProperty("hci0", "Discoverable"), c.discoverable);
    EXPECT_EQ(bluez_->AdapterProperty("hci0", "Pairable"), c.pairable);
  }
}

}  // namespace
}  // namespace quillon
