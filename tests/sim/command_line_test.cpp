/*
 * Tests how one command line changes the printer's state and what it answers. Every entry of the
 * table runs twice, once on a willing printer and once on one that refuses, both starting from the
 * state built by Changed. ApplyCommandLine edits the state it is given, but hands back a new baud
 * index or a download request for the caller to act on.
 */
#include "sim/CommandLine.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillon::sim {
namespace {

// reply and newBaudIndex describe the willing printer; the refusing test uses reply only to tell
// whether the line is answered at all. applied looks at the state afterwards and simply returns
// true where no setting should change. name becomes part of the test's name, so it must be unique
// and made of letters and digits.
struct CommandCase {
  const char* name;
  const char* line;
  const char* reply;
  std::function<bool(const PrinterState&)> applied;
  int newBaudIndex;  // -1: none
};

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

PrinterState Changed() {
  // Away from the defaults, so that a reset shows.
  PrinterState s;
  s.device_name = "X";
  s.pin = "1234";
  s.autobind = 1;
  s.baud_index = 0;
  return s;
}

TEST_P(CommandLineTest, AnswersAndApplies) {
  const CommandCase& c = GetParam();
  PrinterState state = Changed();
  const CommandOutcome out = ApplyCommandLine(c.line, state);
  EXPECT_EQ(out.reply, c.reply);
  EXPECT_TRUE(c.applied(state));
  EXPECT_EQ(out.newBaudIndex.value_or(-1), c.newBaudIndex);
  // The baud index itself moves only once the reply is out, which is the caller's business.
  EXPECT_EQ(state.baud_index, 0);
  // The line is recorded whatever becomes of it, even when it is unknown or its value is out of
  // range.
  ASSERT_EQ(state.commands.size(), 1u);
  EXPECT_EQ(state.commands[0], c.line);
}

TEST_P(CommandLineTest, RefusingPrinterKeepsItsSettings) {
  const CommandCase& c = GetParam();
  PrinterState state = Changed();
  const CommandOutcome out = ApplyCommandLine(c.line, state, /*refuse=*/true);
  PrinterState untouched = Changed();
  untouched.commands = state.commands;
  // A refusing printer says ERROR only where a willing one would say OK. Lines that normally get
  // no answer, such as +SELFTEST or an unknown one, stay unanswered.
  EXPECT_EQ(out.reply, std::string(c.reply).empty() ? "" : "ERROR\r\n");
  EXPECT_FALSE(out.newBaudIndex.has_value());
  EXPECT_EQ(state.device_name, untouched.device_name);
  EXPECT_EQ(state.pin, untouched.pin);
  EXPECT_EQ(state.autobind, untouched.autobind);
  EXPECT_EQ(state.time, untouched.time);
  EXPECT_EQ(state.selftest_count, 0);
}

// Values out of range get no answer and change nothing: index 7 is taken and 8 is not, and a PIN
// of 17 digits leaves 1234 in place. A name runs to the end of the line, colon and space included,
// and may be empty. Reset also asks for baud index 5. The self test and the aging test take effect
// without a reply.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        CommandCase{"Baud", "+CHANGE BAUD:7", "OK\r\n", [](auto&) { return true; }, 7},
        CommandCase{"BaudOutOfTable", "+CHANGE BAUD:8", "", [](auto&) { return true; }, -1},
        CommandCase{"Time", "+TIME:2015-03-05,07:04:09", "OK\r\n",
                    [](const PrinterState& s) { return s.time == "2015-03-05,07:04:09"; }, -1},
        CommandCase{"Name", "+RNAME BLUETOOTH:Shop: front", "OK\r\n",
                    [](const PrinterState& s) { return s.device_name == "Shop: front"; }, -1},
        CommandCase{"EmptyName", "+RNAME BLUETOOTH:", "OK\r\n",
                    [](const PrinterState& s) { return s.device_name.empty(); }, -1},
        CommandCase{"Pin", "+CHANGE BLUETOOTH PIN:987654", "OK\r\n",
                    [](const PrinterState& s) { return s.pin == "987654"; }, -1},
        CommandCase{"PinTooLong", "+CHANGE BLUETOOTH PIN:12345678901234567", "",
                    [](const PrinterState& s) { return s.pin == "1234"; }, -1},
        CommandCase{"AutobindOff", "+AUTOBIND:0", "OK\r\n", [](const PrinterState& s) { return s.autobind == 0; }, -1},
        CommandCase{
            "Reset", "+RESET BLUETOOTH", "OK\r\n",
            [](const PrinterState& s) { return s.device_name == "KELVANE" && s.pin == "0000" && s.autobind == 0; }, 5},
        CommandCase{"SelfTest", "+SELFTEST", "", [](const PrinterState& s) { return s.selftest_count == 1; }, -1},
        CommandCase{"AgingTest", "+AUTO TEST:60", "", [](const PrinterState& s) { return s.autotest_minutes == 60; },
                    -1},
        CommandCase{"Unknown", "+TIME?", "", [](auto&) { return true; }, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, DownloadLinesStartTheReceiverWithoutAnAnswer) {
  PrinterState state;
  CommandOutcome font = ApplyCommandLine("+DOWNLOAD FONT:greek.bin", state);
  ASSERT_TRUE(font.download.has_value());
  EXPECT_EQ(font.download->kind, "font");
  EXPECT_EQ(font.download->name, "greek.bin");
  EXPECT_TRUE(font.reply.empty());

  // The two numbers after the colon are the slot and the count, separated by a comma.
  CommandOutcome logo = ApplyCommandLine("+DOWNLOAD LOGO:1,4800", state);
  ASSERT_TRUE(logo.download.has_value());
  EXPECT_EQ(logo.download->kind, "logo");
  EXPECT_EQ(logo.download->slot, 1);
  EXPECT_EQ(logo.download->count, 4800);

  // A missing count or a slot that is not a number starts no download.
  EXPECT_FALSE(ApplyCommandLine("+DOWNLOAD LOGO:1", state).download.has_value());
  EXPECT_FALSE(ApplyCommandLine("+DOWNLOAD LOGO:x,10", state).download.has_value());
}

}  // namespace
}  // namespace quillon::sim
