// The Bluetooth link over the in-memory stack: choice of printer, the steps of a connect
// with their messages, the receive and send rules of the connected socket (handed over
// non-blocking, as BlueZ does), and the radio put back as the link found it.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "download/DownloadJob.h"
#include "ports/LinkAddress.h"
#include "ports/bluetooth/BlueTooth.h"
#include "ports/bluetooth/BthPort.h"
#include "protocol/ParamTransaction.h"
#include "protocol/ParamValues.h"
#include "sim/VirtualPrinter.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/FakeBluetooth.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

using test::FakeBtDevice;

// Drives the Bluetooth port, alone or under the desktop link, against a fake stack in the same
// process, with the test holding the printer's end of the socket. Tests describe the printers and
// the radio first, then let the port search and choose, then open it. Results are read from the
// port, from what the stack counted, and from the messages, choices and cursor changes the
// recording UI kept. Since those lists are compared whole, tests clear the UI where earlier steps
// would get in the way.
constexpr std::uint64_t kFirst = 0x001b350abcdeull;
constexpr std::uint64_t kSecond = 0x001b350abcdfull;
constexpr std::uint64_t kSuffixed = 0x001b350abce0ull;

// Fills in only name and address; tests that need another PIN, pairing state, service list or
// failure change the entry afterwards.
FakeBtDevice Printer(const std::string& name, std::uint64_t address) {
  FakeBtDevice d;
  d.dev = {name, address};
  return d;
}

class BtPortTest : public ::testing::Test, public test::DesktopLinkHolder {
 protected:
  // Runs before the fixture's members are destroyed, so the desktop link is reset while ui and
  // stack still exist. Leaving it to the DesktopLinkHolder base would be too late, as bases are
  // destroyed after members.
  void TearDown() override { ResetDesk(); }

  void OpenPort(CBTHPort& port) { port.Open(std::string("1"), 9600, PARITY_NONE, 8, STOPBITS_ONE, FLOW_NONE, false); }

  // A port that found and connected the one printer in range.
  void Connect(CBTHPort& port) {
    stack.devices = {Printer("KELVANE", kFirst)};
    ASSERT_EQ(port.DiscoverAndSelect(), 1);
    OpenPort(port);
    ASSERT_TRUE(port.IsOpen());
    // Drops what the search and the connect recorded, so a test can compare the complete list of
    // what its own steps cause.
    ui.Clear();
  }

  test::RecordingUi ui;
  test::FakeBluetoothStack stack;
};

TEST_F(BtPortTest, NameMatchesWithoutRegardToCaseAndNothingElse) {
  stack.devices = {Printer("KELVANE", kFirst), Printer("KELVANE-2", kSuffixed), Printer("kelvane", kSecond),
                   Printer("", 0x1)};
  // The answer is an index into the matching printers, not into stack.devices: 1 means "kelvane",
  // although "KELVANE-2" stands at index 1 of the stack's list.
  ui.chooseAnswer = 1;
  CBTHPort port;
  // The 1 means that a printer was chosen; it is not a count, as two printers match here.
  EXPECT_EQ(port.DiscoverAndSelect(), 1);
  ASSERT_EQ(port.Discovery().Devices().size(), 2u);
  EXPECT_EQ(port.Discovery().Devices()[0].address, kFirst);
  EXPECT_EQ(port.Discovery().Devices()[1].address, kSecond);
  EXPECT_EQ(ui.ChooseCalls(), 1);
  EXPECT_EQ(port.SelectedDevice(), 1);
  EXPECT_EQ(ui.WaitCursorCalls(), (std::vector<bool>{true, false}));
}

// Printers name themselves in UTF-8; the configured name matches whatever the case, in any
// script, and broken bytes match only themselves.
TEST_F(BtPortTest, PrinterNameComparesCaseBlindBeyondAscii) {
  // The last cases guard the edges. 0xC3 and 0xE3 are upper and lower case of one letter in
  // Latin-1, so folding single bytes would wrongly make "Kel\xC3" and "kel\xE3" equal. In
  // "Kel\xC3\xA9" the two bytes form a whole letter, which must not match its first byte alone.
  const struct {
    const char* configured;
    const char* found;
    bool same;
  } cases[] = {
      {"Kelvane", "KELVANE", true},
      {"Kelvane", "Kelvane ", false},
      {"Kelvane", "Kelvan", false},
      {"Öl-Drucker", "ÖL-DRUCKER", true},
      {"Öl-Drucker", "ol-drucker", false},
      {"ΚΑΣΣΑ", "κασσα", true},
      {"ПРИНТЕР", "принтер", true},
      {"打印机", "打印机", true},
      {"打印机", "打印", false},
      {"Kel\xC3", "kel\xC3", true},
      {"Kel\xC3", "kel\xE3", false},
      {"Kel\xC3\xA9", "KEL\xC3", false},
      {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsPrinterName(c.found, c.configured), c.same) << c.configured << " / " << c.found;
}

// "OTHER" is filtered out before the choice, so a single match remains and is taken as index 0
// with no question.
TEST_F(BtPortTest, OnePrinterIsChosenWithoutAsking) {
  stack.devices = {Printer("Kelvane", kFirst), Printer("OTHER", kSecond)};
  CBTHPort port;
  EXPECT_EQ(port.DiscoverAndSelect(), 1);
  EXPECT_EQ(ui.ChooseCalls(), 0);
  EXPECT_EQ(port.SelectedDevice(), 0);
}

// What is wrong with the set-up, and the full lists of messages and cursor changes expected from
// it; an empty cursor list means the search was never begun.
struct DiscoveryCase {
  const char* name;
  bool radio;
  bool lookupFails;
  std::vector<std::string> messages;
  std::vector<bool> cursor;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name in place
// of the struct's raw bytes.
void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }

class BtDiscoveryFailureTest : public BtPortTest, public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(BtDiscoveryFailureTest, SaysWhatIsMissing) {
  if (!GetParam().radio) stack.radios.clear();
  stack.lookupFails = GetParam().lookupFails;
  // The only printer has a foreign name, so a lookup that works finds no match either and ends
  // with the same message as one that fails.
  stack.devices = {Printer("OTHER", kFirst)};
  CBTHPort port;
  EXPECT_EQ(port.DiscoverAndSelect(), 0);
  EXPECT_EQ(ui.Messages(), GetParam().messages);
  EXPECT_EQ(ui.WaitCursorCalls(), GetParam().cursor);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.SelectedDevice(), -1);
}

// Without a radio the wait cursor is never touched, because the check comes before the search; the
// other two cases switch it on and off again. The generator turns the case name into the test's
// name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BtDiscoveryFailureTest,
    ::testing::Values(DiscoveryCase{"NoRadio", false, false, {"Local BlueTooth device is not found!"}, {}},
                      DiscoveryCase{"NoPrinterByName", true, false, {"Not found any BlueTooth device!"}, {true, false}},
                      DiscoveryCase{
                          "LookupDidNotStart", true, true, {"Not found any BlueTooth device!"}, {true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BtPortTest, CancelledChoiceAsksAgainOnConnectAndEndsQuietly) {
  stack.devices = {Printer("KELVANE", kFirst), Printer("kelvane", kSecond)};
  ui.chooseAnswer = -1;
  Desk().Select(PORT_BT);
  EXPECT_FALSE(Desk().Open());
  // Counts Select and Open together: the first cancel leaves no printer chosen, so opening has to
  // ask once more. A second cancel ends the attempt without a message, since the user already
  // knows.
  EXPECT_EQ(ui.ChooseCalls(), 2);
  EXPECT_TRUE(ui.Messages().empty());
  EXPECT_EQ(stack.Connects(), 0);
  EXPECT_TRUE(ui.MainMessages().empty());
}

TEST_F(BtPortTest, ConnectPairsWithTheLinksPinAndOpensTheLink) {
  LinkSettings settings;
  // Set before Select, so the link has the PIN by the time it pairs; the fake printer must hold
  // the same one or the pairing fails.
  settings.pairPin = "4321";
  Desk().UseSettings(settings);
  stack.devices = {Printer("KELVANE", kFirst)};
  stack.devices[0].pin = "4321";
  Desk().Select(PORT_BT);
  EXPECT_TRUE(Desk().Open());
  EXPECT_EQ(stack.PinsOffered(), std::vector<std::string>{"4321"});
  EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_OPENED});
  // One on-and-off pair belongs to the search, the other to the connect.
  EXPECT_EQ(ui.WaitCursorCalls(), (std::vector<bool>{true, false, true, false}));
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(BtPortTest, AlreadyPairedPrinterConnectsWithoutAPin) {
  stack.devices = {Printer("KELVANE", kFirst)};
  stack.devices[0].paired = true;
  // A PIN this port is never given: had the connect tried to pair instead of looking at the paired
  // state first, it would fail.
  stack.devices[0].pin = "never";
  CBTHPort port;
  ASSERT_EQ(port.DiscoverAndSelect(), 1);
  OpenPort(port);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_TRUE(stack.PinsOffered().empty());
}

TEST_F(BtPortTest, ReopeningAConnectedLinkKeepsTheSameConnection) {
  CBTHPort port;
  Connect(port);
  OpenPort(port);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(stack.Connects(), 1);
  // Sending a line and receiving it at the printer's end shows that the kept connection still
  // carries data, beyond the port merely calling itself open.
  ASSERT_EQ(port.Write("+X\r\n", 4), 4);
  char got[4];
  EXPECT_EQ(::recv(stack.PrinterFd(), got, 4, 0), 4);
}

// One way to break a connect. spoil alters the fake printer before the search; it is a plain
// function pointer, so the lambdas given for it can capture nothing. choiceKept says whether the
// chosen printer survives the failure.
struct OpenFailureCase {
  const char* name;
  void (*spoil)(FakeBtDevice&);
  const char* message;
  bool choiceKept;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class BtOpenFailureTest : public BtPortTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(BtOpenFailureTest, EachStepHasItsMessageAndTurnsTheCursorOffFirst) {
  stack.devices = {Printer("KELVANE", kFirst)};
  GetParam().spoil(stack.devices[0]);
  // Not discoverable but pairable: it differs from the both-on mode an open link sets, so a radio
  // left changed would show at the end.
  const BtRadioMode before{false, true};
  stack.radioModes["hci0"] = before;
  CBTHPort port;
  ASSERT_EQ(port.DiscoverAndSelect(), 1);
  ui.Clear();
  OpenPort(port);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{GetParam().message});
  EXPECT_EQ(ui.WaitCursorCalls(), (std::vector<bool>{true, false}));
  // Steps before the connect itself leave index 0 chosen, so a retry need not ask; a failed
  // connect clears the choice to -1.
  EXPECT_EQ(port.SelectedDevice(), GetParam().choiceKept ? 0 : -1);
  // Only the failed connect goes through Close, which tells the main window.
  EXPECT_EQ(ui.MainMessageIds(), GetParam().choiceKept ? std::vector<int>{} : std::vector<int>{WM_PORT_CLOSED});
  EXPECT_EQ(stack.GetRadioMode("hci0"), before) << "no link: the radio is as the connect found it";
}

// The cases follow the order of the steps, each breaking one and leaving the earlier ones working.
// resize(11) keeps the services already listed and fills up to eleven, one more than the ten
// accepted. Only the refused connect loses the choice.
INSTANTIATE_TEST_SUITE_P(
    Steps, BtOpenFailureTest,
    ::testing::Values(OpenFailureCase{"NoDeviceInfo", [](FakeBtDevice& d) { d.infoAvailable = false; },
                                      "Get remote bluetooth device info failed!", true},
                      OpenFailureCase{"WrongPin", [](FakeBtDevice& d) { d.pin = "9999"; },
                                      "Authenticate with remote bluetooth device  failed!", true},
                      OpenFailureCase{"SerialServiceRefused", [](FakeBtDevice& d) { d.serviceEnableFails = true; },
                                      "Start SPP service failed!", true},
                      OpenFailureCase{
                          "MoreThanTenServices",
                          [](FakeBtDevice& d) { d.services.resize(11, "0000110a-0000-1000-8000-00805f9b34fb"); },
                          "Enumerate Installed Services's  GUID failed!", true},
                      OpenFailureCase{"ConnectRefused", [](FakeBtDevice& d) { d.connectError = ECONNREFUSED; },
                                      "Connect romote device failed!", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BtPortTest, SerialServiceIsChosenWhereverItIsListed) {
  stack.devices = {Printer("KELVANE", kFirst)};
  // The serial service stands second, so code that simply took the first entry would connect to
  // the wrong class.
  stack.devices[0].services = {"00001200-0000-1000-8000-00805f9b34fb", kSerialPortServiceClass};
  CBTHPort port;
  ASSERT_EQ(port.DiscoverAndSelect(), 1);
  OpenPort(port);
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(BtPortTest, ReadAndWriteBeforeAConnectGiveMinusOne) {
  CBTHPort port;
  char buffer[8];
  EXPECT_EQ(port.Read(buffer, 8, 0), -1);
  // Size 0 gives -1 here but 0 on an open link: whether the link is open is decided before the
  // size is looked at.
  EXPECT_EQ(port.Read(buffer, 0, 0), -1);
  EXPECT_EQ(port.Write("x", 1), -1);
  EXPECT_TRUE(ui.MainMessages().empty());
}

TEST_F(BtPortTest, SizeZeroLeavesTheSocketAloneAndNullBuffersAreRefused) {
  CBTHPort port;
  Connect(port);
  ASSERT_EQ(::send(stack.PrinterFd(), "OK\r\n", 4, 0), 4);
  char buffer[16];
  // Four bytes are already waiting, and a zero-size read must not consume them or take its 0 for a
  // lost link. The null-buffer calls give -1 and leave the link open too; the full read below
  // still finds all four bytes.
  EXPECT_EQ(port.Read(buffer, 0, 0), 0);
  EXPECT_EQ(port.Write("x", 0), 0);
  EXPECT_EQ(port.Read(nullptr, 16, 0), -1);
  EXPECT_EQ(port.Write(nullptr, 1), -1);
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), 4);
  EXPECT_EQ(std::string(buffer, 4), "OK\r\n");
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(BtPortTest, ReadDeliversWhatOneReceiveGives) {
  CBTHPort port;
  Connect(port);
  ASSERT_EQ(::send(stack.PrinterFd(), "ABCDEF", 6, 0), 6);
  char buffer[4];
  EXPECT_EQ(port.Read(buffer, 4, 0), 4);
  // Two of the six bytes are left, and the read returns them at once instead of waiting to fill
  // the buffer. Callers must therefore expect short reads and collect an answer over several
  // calls.
  EXPECT_EQ(port.Read(buffer, 4, 0), 2);
}

TEST_F(BtPortTest, FiveSecondsWithoutDataCloseTheLink) {
  clock::ScopedScale fast(0.01);  // the socket time-out is taken at connect time
  CBTHPort port;
  Connect(port);
  char buffer[8];
  // The 5 s time-out is 50 ms at this scale. The call that loses the link returns 0, and the calls
  // after it return -1 because the port is closed by then. The choice of printer goes with the
  // link.
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), 0);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.SelectedDevice(), -1);
  EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_CLOSED});
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), -1);
}

TEST_F(BtPortTest, PrinterHangingUpClosesTheLinkForReadsAndWrites) {
  for (bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "read" : "write");
    // A fresh port for each pass, and Connect clears the UI, so each pass sees exactly one closing
    // message of its own.
    CBTHPort port;
    Connect(port);
    ::shutdown(stack.PrinterFd(), SHUT_RDWR);
    char buffer[8];
    // Either call reports the loss as 0, because the link was still open when it began. Sending to
    // a peer that has shut down can raise SIGPIPE, which by default ends the process, so the write
    // pass also needs that signal kept away.
    EXPECT_EQ(reading ? port.Read(buffer, sizeof buffer, 0) : port.Write("x", 1), 0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{WM_PORT_CLOSED});
  }
}

struct RadioCase {
  const char* name;
  BtRadioMode before;
};

void PrintTo(const RadioCase& c, std::ostream* os) { *os << c.name; }

class BtRadioModeTest : public BtPortTest, public ::testing::WithParamInterface<RadioCase> {};

// Opens twice and closes once, then opens again and loses the link, comparing the radio with its
// first mode after each end. If the second open noted the mode afresh, it would note both-on, and
// closing would leave the radio open in each case but "AlreadyOpen".
TEST_P(BtRadioModeTest, LinkMakesTheRadioDiscoverableAndPairableAndClosingPutsItBack) {
  stack.radioModes["hci0"] = GetParam().before;
  stack.devices = {Printer("KELVANE", kFirst)};
  CBTHPort port;
  ASSERT_EQ(port.DiscoverAndSelect(), 1);
  OpenPort(port);
  ASSERT_TRUE(port.IsOpen());
  OpenPort(port);  // every transaction opens again: the state to go back to is still the first
  EXPECT_EQ(stack.GetRadioMode("hci0"), (BtRadioMode{true, true}));
  port.Close();
  EXPECT_EQ(stack.GetRadioMode("hci0"), GetParam().before);

  // A link lost on the way (here: the printer hangs up under a read) puts it back too.
  OpenPort(port);
  // No search was asked for since the close, so the connect has to find and choose the single
  // printer again by itself.
  ASSERT_TRUE(port.IsOpen());
  ::shutdown(stack.PrinterFd(), SHUT_RDWR);
  char buffer[4];
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(stack.GetRadioMode("hci0"), GetParam().before);
}

// The pairs read discoverable, then pairable. "AlreadyOpen" makes sure that closing restores the
// mode and does not simply switch both off.
INSTANTIATE_TEST_SUITE_P(Modes, BtRadioModeTest,
                         ::testing::Values(RadioCase{"Hidden", {false, false}},
                                           RadioCase{"PairableOnly", {false, true}},
                                           RadioCase{"DiscoverableOnly", {true, false}},
                                           RadioCase{"AlreadyOpen", {true, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The delay is given in unscaled milliseconds, to be compared with the 5 s time-out. expectedRead
// is 4 for the whole "OK\r\n", or 0 when the read gives up and closes the link.
struct LateCase {
  const char* name;
  int replyDelayMs;
  int expectedRead;
  bool staysOpen;
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class BtLatePrinterTest : public BtPortTest, public ::testing::WithParamInterface<LateCase> {};

// The host reads before the printer's answer is there: the read waits for it, up to the
// 5 s time-out, however the socket was handed over.
TEST_P(BtLatePrinterTest, ReadWaitsForTheAnswerUpToTheTimeOut) {
  clock::ScopedScale fast(0.1);  // time-out 500 ms; the delays scale with it
  stack.replyDelayMs = GetParam().replyDelayMs;
  CBTHPort port;
  Connect(port);
  // Sent before the read starts, yet held back by the fake stack, so the read finds an empty
  // non-blocking socket at first and has to wait instead of taking that for an error.
  ASSERT_EQ(::send(stack.PrinterFd(), "OK\r\n", 4, 0), 4);
  char buffer[16];
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), GetParam().expectedRead);
  EXPECT_EQ(port.IsOpen(), GetParam().staysOpen);
}

// At scale 0.1, 700 becomes 70 ms, well inside the 500 ms allowed, and 7000 becomes 700 ms, which
// is past it.
INSTANTIATE_TEST_SUITE_P(Delays, BtLatePrinterTest,
                         ::testing::Values(LateCase{"InTime", 700, 4, true},
                                           LateCase{"PastTheTimeOut", 7000, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BtPortTest, LatePrinterTakesSettingsAndALanguagePackOpenedFromAWorker) {
  clock::ScopedScale fast(0.1);
  stack.replyDelayMs = 700;
  stack.devices = {Printer("KELVANE", kFirst)};
  Desk().Select(PORT_BT);
  sim::VirtualPrinter printer;

  // The download opens the link on its own thread, as the upgrade page's jobs do.
  auto pack = std::make_shared<std::vector<std::uint8_t>>(2500);
  // Only the low eight bits are kept: byte 36 is 255 and byte 37 wraps round to 6. High and zero
  // bytes thus occur, which text handling on the way would damage.
  for (std::size_t i = 0; i < pack->size(); ++i) pack->at(i) = static_cast<std::uint8_t>(i * 7 + 3);
  DownloadJob job;
  job.link = &Desk();
  job.image = pack;
  job.expectedBlocks = ExpectedBlockCount(pack->size());
  job.langFileName = "GB18030.bin";
  DownloadOutcome outcome;
  // Written on the worker's thread into a local of the test, so outcome may be read only after the
  // join.
  job.onDone = [&](const DownloadOutcome& o) { outcome = o; };
  std::thread worker([&] { DownloadLangPackThread(job); });
  // The printer comes to its end of the link once there is one.
  for (int i = 0; i < 500 && stack.PrinterFd() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(stack.PrinterFd(), 0);
  // Has to start while the worker is still running, since the download needs the printer's answers
  // to get on; joining first would leave it without any.
  printer.Start(stack.PrinterFd());
  worker.join();
  EXPECT_EQ(outcome.end, DownloadEnd::Done) << outcome.message;
  // The host can be done before the printer has recorded the last bytes, so the test waits for the
  // image, for up to 5000 ms, before reading the state.
  ASSERT_TRUE(printer.WaitFor([](const sim::PrinterState& s) { return s.images.size() == 1; }, 5000));
  EXPECT_EQ(printer.State().images[0].kind, "font");
  EXPECT_EQ(printer.State().images[0].name, "GB18030.bin");
  EXPECT_EQ(printer.State().images[0].data, *pack);

  test::RecordingLogBox pageLog;
  ParamValues values;
  values.deviceName = "Shop-7";
  values.pin = "8642";
  values.bold = true;
  FixedParamSource source(values, &pageLog);
  // Uses the link the download left open. The transaction opens it again, which keeps the existing
  // connection, so the virtual printer on the same socket serves both jobs.
  EXPECT_TRUE(OnSetClicked(Desk(), source)) << pageLog.Text();
  EXPECT_TRUE(printer.WaitFor([](const sim::PrinterState& s) { return s.settings.size() >= 5; }, 5000));
  const auto state = printer.State();
  EXPECT_EQ(state.device_name, "Shop-7");
  EXPECT_EQ(state.pin, "8642");
  EXPECT_EQ(state.bold, 1);
  EXPECT_EQ(stack.Connects(), 1) << "one link for both";
  printer.Stop();
}

// The lookup of known printers finds one and asks nothing, while the live search finds both and
// asks. RefreshDevices returns the number found, 2 here, unlike DiscoverAndSelect, and 0 when the
// user cancels.
TEST_F(BtPortTest, RefreshRunsALongLiveSearchAndReturnsTheCount) {
  stack.devices = {Printer("KELVANE", kFirst), Printer("KELVANE", kSecond)};
  stack.devices[1].known = false;  // only a live search finds it
  ui.chooseAnswer = 1;
  CBTHPort port;
  EXPECT_EQ(port.DiscoverAndSelect(), 1);
  EXPECT_EQ(ui.ChooseCalls(), 0);
  EXPECT_EQ(port.RefreshDevices(), 2);
  EXPECT_EQ(stack.InquiryMultipliers(), std::vector<int>{30});
  EXPECT_EQ(port.SelectedDevice(), 1);
  ui.chooseAnswer = -1;
  EXPECT_EQ(port.RefreshDevices(), 0);
  EXPECT_EQ(port.SelectedDevice(), 1) << "a cancelled choice keeps the previous one";
}

TEST_F(BtPortTest, ChoicePastTheEndOfANewSearchIsMadeAgainOnConnect) {
  stack.devices = {Printer("KELVANE", kFirst), Printer("KELVANE", kSecond)};
  ui.chooseAnswer = 1;
  CBTHPort port;
  ASSERT_EQ(port.DiscoverAndSelect(), 1);
  stack.devices.pop_back();
  // Out of range but still known: the live search misses this printer, while the lookup made
  // during a connect finds it.
  stack.devices[0].inRange = false;
  EXPECT_EQ(port.RefreshDevices(), 0);  // finds nothing, the stale index stays
  EXPECT_EQ(port.SelectedDevice(), 1);
  // Index 1 points past the now empty list, so the connect must check it against the list before
  // using it. It then looks up the known printers, and the only match becomes index 0.
  OpenPort(port);
  EXPECT_TRUE(port.IsOpen()) << "the known printer was looked up and chosen again";
  EXPECT_EQ(port.SelectedDevice(), 0);
}

}  // namespace
}  // namespace quillon
