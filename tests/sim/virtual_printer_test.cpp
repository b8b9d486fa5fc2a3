/*
 * Drives the virtual printer with setting commands, over a pty where the line rate counts and over
 * a socket where there is none. A test writes bytes as the host, reads the reply and then compares
 * the printer's state: settings obeyed, lines kept, bytes garbled and text left for the console.
 * Where no reply is due, it waits on the state instead, because the printer handles input at its
 * own pace. Further tests cover faults, a dropped link and a host that comes back.
 */
#include "sim/VirtualPrinter.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "base/Clock.h"
#include "sim/StateJson.h"
#include "tests/sim/HostLine.h"

namespace quillon::sim {
namespace {

using test::HostLine;

constexpr int kWaitMs = 3000;

// The rate given here is the one the printer starts with; a pty test must open its HostLine at the
// same rate, or the printer counts the bytes as garbled.
Options At(std::uint32_t baud, Faults faults = {}) {
  Options o;
  o.initialBaud = baud;
  o.faults = faults;
  return o;
}

bool HasCommands(const VirtualPrinter& printer, std::size_t n) {
  // At least n, not exactly n, so the wait still succeeds if more lines arrive between two looks
  // at the state.
  return printer.WaitFor([n](const PrinterState& s) { return s.commands.size() >= n; }, kWaitMs);
}

TEST(PtyPrinterTest, AcknowledgesEachSettingLineAndKeepsIt) {
  PtyPrinter pty(At(9600));
  HostLine host(pty.SlavePath(), 9600);
  const char* lines[] = {"+TIME:2015-03-05,07:04:09", "+RNAME BLUETOOTH:Till 2", "+CHANGE BLUETOOTH PIN:4321",
                         "+AUTOBIND:1"};
  for (const char* line : lines) {
    ASSERT_TRUE(host.Send(std::string(line) + "\r\n"));
    EXPECT_EQ(host.Read(), "OK\r\n") << line;
  }
  host.Send("+SELFTEST\r\n+AUTO TEST:5\r\n+SELFTEST\r\n");
  // Four acknowledged lines and three unanswered ones make seven. Waiting for all of them first
  // means the silence checked next is not just a printer that has yet to read them.
  ASSERT_TRUE(HasCommands(pty.Printer(), 7));
  EXPECT_EQ(host.Read(300), "") << "self-test and aging test are not answered";

  const PrinterState s = pty.Printer().State();
  EXPECT_EQ(s.time, "2015-03-05,07:04:09");
  EXPECT_EQ(s.device_name, "Till 2");
  EXPECT_EQ(s.pin, "4321");
  EXPECT_EQ(s.autobind, 1);
  EXPECT_EQ(s.selftest_count, 2);
  EXPECT_EQ(s.autotest_minutes, 5);
  EXPECT_EQ(s.garbled_bytes, 0u);
  EXPECT_EQ(s.commands.back(), "+SELFTEST");
}

TEST(PtyPrinterTest, UnknownLineIsKeptButNotAnswered) {
  PtyPrinter pty(At(115200));
  HostLine host(pty.SlavePath(), 115200);
  // Close to a known command but not one: it is recorded as received, with neither a reply nor an
  // effect.
  host.Send("+TIME?\r\n");
  ASSERT_TRUE(HasCommands(pty.Printer(), 1));
  EXPECT_EQ(pty.Printer().State().commands, std::vector<std::string>{"+TIME?"});
  EXPECT_EQ(host.Read(300), "");
}

TEST(PtyPrinterTest, BaudChangeTakesEffectAfterItsReply) {
  PtyPrinter pty(At(9600));
  HostLine host(pty.SlavePath(), 9600);
  host.Send("+CHANGE BAUD:5\r\n");
  // The OK must still come at 9600, the rate the host is using; only afterwards does the printer
  // move to index 5, which is 115200.
  EXPECT_EQ(host.Read(), "OK\r\n");
  EXPECT_EQ(pty.Printer().State().baud_index, 5);

  // Still at the old rate: the printer hears noise and answers nothing.
  host.Send("+AUTOBIND:1\r\n");
  // The line is 11 characters plus CR and LF, so all 13 bytes count as garbled.
  ASSERT_TRUE(pty.Printer().WaitFor([](const PrinterState& s) { return s.garbled_bytes == 13; }, kWaitMs));
  EXPECT_EQ(host.Read(300), "");
  EXPECT_EQ(pty.Printer().State().autobind, 0);
  // The one command is the baud change; the garbled line was not recorded.
  EXPECT_EQ(pty.Printer().State().commands.size(), 1u);

  host.SetBaud(115200);
  host.Send("+AUTOBIND:1\r\n");
  EXPECT_EQ(host.Read(), "OK\r\n");
  EXPECT_EQ(pty.Printer().State().autobind, 1);
  // Still 13: once the host has followed the change, nothing more is lost.
  EXPECT_EQ(pty.Printer().State().garbled_bytes, 13u);
}

TEST(PtyPrinterTest, ResetReturnsTo115200AfterItsReply) {
  PtyPrinter pty(At(9600));
  HostLine host(pty.SlavePath(), 9600);
  host.Send("+RNAME BLUETOOTH:Other\r\n");
  EXPECT_EQ(host.Read(), "OK\r\n");
  host.Send("+RESET BLUETOOTH\r\n");
  EXPECT_EQ(host.Read(), "OK\r\n");
  // The host has to follow here too, since the reset moves the printer from 9600 to index 5,
  // 115200. The reply to it was still read at 9600.
  host.SetBaud(115200);
  host.Send("+SELFTEST\r\n");
  ASSERT_TRUE(pty.Printer().WaitFor([](const PrinterState& s) { return s.selftest_count == 1; }, kWaitMs));
  const PrinterState s = pty.Printer().State();
  EXPECT_EQ(s.device_name, "KELVANE");
  EXPECT_EQ(s.baud_index, 5);
  // Zero shows that both the reset line and the self-test after it were heard at matching rates.
  EXPECT_EQ(s.garbled_bytes, 0u);
}

TEST(PtyPrinterTest, AnyBaudUnderstandsEveryRate) {
  Options o = At(115200);
  o.followLineRate = false;
  PtyPrinter pty(o);
  // The host's 1200 differs from the printer's 115200, which would garble the line if
  // followLineRate were still on.
  HostLine host(pty.SlavePath(), 1200);
  host.Send("+AUTOBIND:1\r\n");
  EXPECT_EQ(host.Read(), "OK\r\n");
  EXPECT_EQ(pty.Printer().State().garbled_bytes, 0u);
}

TEST(PtyPrinterTest, TheTransactionsSettingSequencesAreAppliedAndKept) {
  PtyPrinter pty(At(115200));
  HostLine host(pty.SlavePath(), 115200);
  // Language 8, font 8*16, bold on, underline off, reverse on, bold again; as six writes.
  const std::string writes[] = {std::string("\x1f\x4c\x08", 3),         std::string("\x1f\x44\x01\x0d\x0a", 5),
                                std::string("\x1f\x46\x01\x0d\x0a", 5), std::string("\x1f\x2d\x00\x0d", 4),
                                std::string("\x1f\x49\x01\x0d\x0a", 5), std::string("\x1f\x46\x01", 3)};
  for (const auto& w : writes) host.Send(w);
  ASSERT_TRUE(pty.Printer().WaitFor([](const PrinterState& s) { return s.settings.size() == 6; }, kWaitMs));
  const PrinterState s = pty.Printer().State();
  EXPECT_EQ(s.language, 8);
  EXPECT_EQ(s.font, 1);
  EXPECT_EQ(s.bold, 1);
  EXPECT_EQ(s.underline, 0);
  EXPECT_EQ(s.reverse, 1);
  std::vector<std::string> seen;
  for (const auto& seq : s.settings) seen.push_back(HexText(seq));
  // Each sequence is kept with the line-end bytes it came with, so they neither split off as a
  // setting nor reach the console.
  EXPECT_EQ(seen, (std::vector<std::string>{"1f 4c 08", "1f 44 01 0d 0a", "1f 46 01 0d 0a", "1f 2d 00 0d",
                                            "1f 49 01 0d 0a", "1f 46 01"}));
  EXPECT_TRUE(s.console.empty());
  EXPECT_EQ(host.Read(200), "") << "setting sequences are never answered";
}

TEST(PtyPrinterTest, UnfinishedLineEndsUpAsConsoleText) {
  // A started command line could still be completed, so the printer holds it for a while before
  // giving up; the scaled clock shortens that wait.
  clock::ScopedScale fast(0.01);
  PtyPrinter pty(At(115200));
  HostLine host(pty.SlavePath(), 115200);
  host.Send("hello ");
  host.Send("+TIME?");
  // Six characters from each write make 12. The second part begins like a command but never gets
  // its line end, so it must join the text and not the commands.
  ASSERT_TRUE(pty.Printer().WaitFor([](const PrinterState& s) { return s.console.size() == 12; }, kWaitMs));
  const PrinterState s = pty.Printer().State();
  EXPECT_EQ(std::string(s.console.begin(), s.console.end()), "hello +TIME?");
  EXPECT_TRUE(s.commands.empty());
}

TEST(PtyPrinterTest, KeepsServingWhenTheHostClosesAndReopens) {
  PtyPrinter pty(At(115200));
  {
    // The inner scope ends the first host before the second one opens the same path.
    HostLine host(pty.SlavePath(), 115200);
    host.Send("+AUTOBIND:1\r\n");
    EXPECT_EQ(host.Read(), "OK\r\n");
  }
  usleep(100 * 1000);  // the printer sees nobody on the line for a while
  HostLine again(pty.SlavePath(), 115200);
  again.Send("+AUTOBIND:0\r\n");
  EXPECT_EQ(again.Read(), "OK\r\n");
  EXPECT_EQ(pty.Printer().State().autobind, 0);
}

// The reply is what the host should read after each command, with an empty string for no answer.
struct FaultCase {
  const char* name;
  Faults faults;
  const char* reply;
};

class CommandFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CommandFaultTest, LineIsKeptButNotObeyed) {
  PtyPrinter pty(At(115200, GetParam().faults));
  HostLine host(pty.SlavePath(), 115200);
  // Had the printer obeyed, it would have gone to index 0, which is 9600, and the next line, sent
  // at 115200, would have arrived as noise.
  host.Send("+CHANGE BAUD:0\r\n");
  EXPECT_EQ(host.Read(500), GetParam().reply);
  host.Send("+RNAME BLUETOOTH:Nope\r\n");
  EXPECT_EQ(host.Read(500), GetParam().reply);
  ASSERT_TRUE(HasCommands(pty.Printer(), 2));
  const PrinterState s = pty.Printer().State();
  EXPECT_EQ(s.baud_index, 5);
  EXPECT_EQ(s.device_name, "KELVANE");
  EXPECT_EQ(s.garbled_bytes, 0u) << "the second line went at the rate the printer kept";
}

INSTANTIATE_TEST_SUITE_P(Faults, CommandFaultTest,
                         ::testing::Values(FaultCase{"Silent", Faults{.silent = true}, ""},
                                           FaultCase{"NoOk", Faults{.noOk = true}, "ERROR\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtyPrinterTest, HangUpDropsTheLinkAfterTheNextCommand) {
  PtyPrinter pty(At(115200, Faults{.hangUpAfterCommand = true}));
  HostLine host(pty.SlavePath(), 115200);
  host.Send("+AUTOBIND:1\r\n");
  // The state is ignored on purpose: the condition asks the printer itself whether it has hung up,
  // and WaitFor supplies only the repeated look and the time limit.
  ASSERT_TRUE(pty.Printer().WaitFor([&](const PrinterState&) { return pty.Printer().HasHungUp(); }, kWaitMs));
  EXPECT_EQ(pty.Printer().State().commands, std::vector<std::string>{"+AUTOBIND:1"});
  EXPECT_EQ(pty.Printer().State().autobind, 0) << "the link dropped before the printer obeyed";
  pollfd p{host.Fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 1000), 1);
  // poll reports POLLHUP without being asked for it, so requesting POLLIN alone is enough.
  EXPECT_TRUE(p.revents & POLLHUP);
  EXPECT_LT(::write(host.Fd(), "+SELFTEST\r\n", 11), 0);
}

class SocketPrinterTest : public ::testing::Test {
 protected:
  // Called by each test and not from SetUp, because the options differ. The descriptor stays with
  // the fixture, which closes it in TearDown.
  void Start(Options options) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    printerFd_ = fds[0];
    host_ = std::make_unique<HostLine>(fds[1]);
    printer_ = std::make_unique<VirtualPrinter>(std::move(options));
    printer_->Start(printerFd_);
  }
  void TearDown() override {
    // The printer is destroyed before its descriptor is closed, so it never runs on a closed one.
    printer_.reset();
    if (printerFd_ >= 0) ::close(printerFd_);
  }
  int printerFd_ = -1;
  std::unique_ptr<HostLine> host_;
  std::unique_ptr<VirtualPrinter> printer_;
};

TEST_F(SocketPrinterTest, AnswersWithNoLineRateToFollow) {
  Start(At(9600));
  host_->Send("+CHANGE BAUD:3\r\n");
  EXPECT_EQ(host_->Read(), "OK\r\n");
  // The baud change is stored but must not garble what follows, as a socket carries no rate. The
  // three letters have no line end and so become console text.
  host_->Send("+AUTOBIND:1\r\nabc");
  EXPECT_EQ(host_->Read(), "OK\r\n");
  ASSERT_TRUE(printer_->WaitFor([](const PrinterState& s) { return s.console.size() == 3; }, kWaitMs));
  const PrinterState s = printer_->State();
  EXPECT_EQ(s.baud_index, 3);
  EXPECT_EQ(s.autobind, 1);
  EXPECT_EQ(s.garbled_bytes, 0u);
  EXPECT_EQ(HexText(s.console), "61 62 63");
}

TEST_F(SocketPrinterTest, HangUpClosesTheSocket) {
  Start(At(115200, Faults{.hangUpAfterCommand = true}));
  host_->Send("+AUTOBIND:1\r\n");
  ASSERT_TRUE(printer_->WaitFor([](const PrinterState& s) { return s.commands.size() == 1; }, kWaitMs));
  pollfd p{host_->Fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 1000), 1);
  char c;
  // A read of 0 bytes is end of file: the printer's end is closed, not merely quiet.
  EXPECT_EQ(::read(host_->Fd(), &c, 1), 0);
}

// The constructor itself throws, so a bad rate is caught before any Start.
TEST(VirtualPrinterTest, RefusesARateItsTableLacks) { EXPECT_THROW(VirtualPrinter(At(12345)), std::invalid_argument); }

}  // namespace
}  // namespace quillon::sim
