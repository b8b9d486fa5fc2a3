/*
 * Runs OnSetClicked against a simulated printer on a serial or a device link and compares what the
 * printer received with what the page log, the messages and the main window were told. A test asks
 * the fixture for a printer, wraps a ParamValues in a source that shares pageLog, runs the click,
 * and then reads the printer's state. Completed runs are read through Settled, runs that stop
 * early mostly through Quiet. Tests that loop over cases call NextCase after each one, because the
 * log, the link and the printer belong to the fixture and are shared. Most tests end by checking
 * that the port lock is free again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <regex>

#include "base/Clock.h"
#include "ports/serial/SerialException.h"
#include "protocol/ParamTransaction.h"
#include "protocol/ParamValues.h"
#include "sim/VirtualPrinter.h"
#include "tests/protocol/ControlChars.h"
#include "tests/protocol/PrinterFixture.h"
#include "tests/support/DesktopLinkHolder.h"
#include "tests/support/RecordingUi.h"

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Cuts each command at its first colon, so "+RNAME BLUETOOTH:Shop-7" becomes "+RNAME BLUETOOTH". A
// command without a colon stays whole, since find then gives npos and substr takes the full text.
// This lets tests compare the order of commands without the time, which changes from run to run.
std::vector<std::string> Keywords(const std::vector<std::string>& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back(c.substr(0, c.find(':')));
  return out;
}

class ParamTransactionTest : public test::PrinterFixture {};

// The baseline has a name, a PIN and a language, so none of the optional steps is skipped; the
// cases below edit a copy of it. The tests search the logs for the literal 8642, so a different
// PIN here would let those searches pass without proving anything.
ParamValues FullValues() {
  ParamValues v;
  v.deviceName = "Shop-7";
  v.pin = "8642";
  v.languageIndex = 2;
  v.bold = true;
  return v;
}

TEST_F(ParamTransactionTest, SerialRunChangesRateReopensAndSendsEverythingAtTheNewRate) {
  // The link starts at 9600 and the values ask for 115200, so the rate really changes and the port
  // has to be reopened in the middle of the run.
  auto& printer = SerialPrinter(9600);
  FixedParamSource source(FullValues(), &pageLog);

  ASSERT_TRUE(OnSetClicked(Desk(), source)) << pageLog.Text();

  const auto state = Settled(printer);
  // This checks the order of steps: the baud command must go out at 9600 and all that follows at
  // 115200. Sending +TIME before the reopen would show up here as garbled bytes.
  EXPECT_EQ(state.garbled_bytes, 0u) << "a command went out at the old rate";
  EXPECT_EQ(state.baud_index, 5);
  EXPECT_EQ(Desk().Baud(), 115200u);
  ASSERT_EQ(state.commands.size(), 5u);
  EXPECT_EQ(state.commands[0], "+CHANGE BAUD:5");
  // Only the shape of the time is matched, so the result does not depend on the moment the test
  // runs.
  EXPECT_TRUE(std::regex_match(state.commands[1], std::regex(R"(\+TIME:\d{4}-\d\d-\d\d,\d\d:\d\d:\d\d)")))
      << state.commands[1];
  EXPECT_EQ(state.commands[2], "+RNAME BLUETOOTH:Shop-7");
  EXPECT_EQ(state.commands[3], "+CHANGE BLUETOOTH PIN:8642");
  EXPECT_EQ(state.commands[4], "+AUTOBIND:0");
  // This list and the page log differ on purpose: the printer records 1F 4C 02 where the log shows
  // "1f 4c 02 0d 0a", and the sixth sequence, 1F 46 01, has no line in the log at all.
  const std::vector<Bytes> settings = {
      {0x1F, 0x4C, 0x02},       {0x1F, 0x44, 0x00, 0x0D, 0x0A}, {0x1F, 0x46, 0x01, 0x0D, 0x0A},
      {0x1F, 0x2D, 0x00, 0x0D}, {0x1F, 0x49, 0x00, 0x0D, 0x0A}, {0x1F, 0x46, 0x01}};
  EXPECT_EQ(state.settings, settings);
  EXPECT_TRUE(state.console.empty());

  // The whole log is compared, so the order of the lines, their line ends and the masked PIN all
  // count. The reopen line must stand between the baud result and the time result.
  EXPECT_EQ(pageLog.Text(),
            "CHANGE BAUD ok!\r\n"
            "ReOpen serial port with the new baudrate!\r\n"
            "SET TIME ok!\r\n"
            "Reset device name ok!\r\n"
            "+CHANGE BLUETOOTH PIN:****\r\n\r\n"
            "try to read ack='OK'\r\n"
            "Reset password ok!\r\n"
            "+AUTOBIND:0\r\n\r\n"
            "Cancel Auto Bind ok!\r\n"
            "1f 4c 02 0d 0a\r\n\r\n"
            "1f 44 00 0d 0a\r\n\r\n"
            "1f 46 01 0d 0a\r\n\r\n"
            "1f 2d 00 0d 0a\r\n\r\n"
            "1f 49 00 0d 0a\r\n\r\n");
  EXPECT_TRUE(ui.Messages().empty());

  // The main window hears of the new rate, the close and the reopen.
  std::vector<int> ids = ui.MainMessageIds();
  // The position found in ids is used below as an index into MainMessages, which relies on both
  // lists having the same order. The ASSERT_NE has to come first, since baud + 1 would be invalid
  // if the message were absent.
  const auto baud = std::find(ids.begin(), ids.end(), WM_BAUD_CHANGED);
  ASSERT_NE(baud, ids.end());
  EXPECT_EQ(ui.MainMessages()[baud - ids.begin()].wParam, 115200u);
  EXPECT_TRUE(ui.MainMessages()[baud - ids.begin()].posted);
  // After the rate message there must be one close and one open and nothing else. Messages that
  // came before it are not looked at.
  EXPECT_EQ(std::vector<int>(baud + 1, ids.end()), (std::vector<int>{WM_PORT_CLOSED, WM_PORT_OPENED}));
  EXPECT_TRUE(test::LockIsFree(Desk()));
}

TEST_F(ParamTransactionTest, PinNeverAppearsInClear) {
  // Both links are run, as the PIN could leak from either one: the page log, the diagnostic log
  // and the message boxes are searched after each run.
  for (bool device : {false, true}) {
    auto& printer = device ? DevicePrinter() : SerialPrinter(115200);
    FixedParamSource source(FullValues(), &pageLog);
    ASSERT_TRUE(OnSetClicked(Desk(), source)) << pageLog.Text();
    // Checked first because a PIN that was never sent would also be missing from the logs, and the
    // searches below would then prove nothing.
    EXPECT_EQ(Settled(printer).pin, "8642") << "the printer did get it";
    EXPECT_EQ(pageLog.Text().find("8642"), std::string::npos);
    EXPECT_EQ(ui.diagLog.Text().find("8642"), std::string::npos);
    for (const auto& m : ui.Messages()) EXPECT_EQ(m.find("8642"), std::string::npos);
    // The masked line must be there as well, so dropping the PIN line from the log altogether
    // would not pass.
    EXPECT_NE(pageLog.Text().find("+CHANGE BLUETOOTH PIN:****\r\n"), std::string::npos);
    NextCase();
  }
}

TEST_F(ParamTransactionTest, DeviceRunKeepsTheLinkAndSendsEverything) {
  auto& printer = DevicePrinter();
  FixedParamSource source(FullValues(), &pageLog);

  ASSERT_TRUE(OnSetClicked(Desk(), source)) << pageLog.Text();

  const auto state = Settled(printer);
  // The baud command is sent on a device link too, though no reopen follows it; the order of the
  // five commands is the same as on a serial link.
  EXPECT_EQ(Keywords(state.commands), (std::vector<std::string>{"+CHANGE BAUD", "+TIME", "+RNAME BLUETOOTH",
                                                                "+CHANGE BLUETOOTH PIN", "+AUTOBIND"}));
  EXPECT_EQ(state.settings.size(), 6u);
  EXPECT_EQ(state.device_name, "Shop-7");
  EXPECT_EQ(state.language, 2);
  EXPECT_EQ(state.bold, 1);
  const std::vector<int> ids = ui.MainMessageIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), WM_PORT_CLOSED), 0) << "a device link is not reopened";
  EXPECT_EQ(pageLog.Text().find("ReOpen"), std::string::npos);
  EXPECT_TRUE(test::LockIsFree(Desk()));
}

// The parts of the run that depend on the page's values and on the link.
TEST_F(ParamTransactionTest, ValuesDecideWhatIsSent) {
  // Each case changes a few fields of FullValues. The link matters as much as the values: an empty
  // PIN is skipped without a word on serial but logged as "Password Is NULL!" on a device link,
  // and language 8 is sent on serial but left out on a device link, where 7 still goes through.
  const struct {
    const char* what;
    bool device;
    std::function<void(ParamValues&)> edit;
    std::vector<std::string> keywords;
    std::vector<Bytes> firstSettings;  // the leading sequences, up to the font
    // These are substrings of the page log. Where one spans several lines, as "SET TIME ok!"
    // followed by the missing name message, it also proves that nothing was logged in between.
    std::vector<const char*> logHas;
    std::vector<const char*> logLacks;
  } cases[] = {
      {"empty name (serial)",
       false,
       [](ParamValues& v) { v.deviceName.clear(); },
       {"+CHANGE BAUD", "+TIME", "+CHANGE BLUETOOTH PIN", "+AUTOBIND"},
       {{0x1F, 0x4C, 0x02}},
       {"SET TIME ok!\r\nNot input device name. Can not reset device name!\r\n+CHANGE BLUETOOTH PIN"},
       {}},
      {"empty name (device)",
       true,
       [](ParamValues& v) { v.deviceName.clear(); },
       {"+CHANGE BAUD", "+TIME", "+CHANGE BLUETOOTH PIN", "+AUTOBIND"},
       {{0x1F, 0x4C, 0x02}},
       {"Not input device name. Can not reset device name!"},
       {}},
      {"empty PIN (serial)",
       false,
       [](ParamValues& v) { v.pin.clear(); },
       {"+CHANGE BAUD", "+TIME", "+RNAME BLUETOOTH", "+AUTOBIND"},
       {{0x1F, 0x4C, 0x02}},
       {"Reset device name ok!\r\n+AUTOBIND:0"},
       {"Password Is NULL!"}},
      {"empty PIN (device)",
       true,
       [](ParamValues& v) { v.pin.clear(); },
       {"+CHANGE BAUD", "+TIME", "+RNAME BLUETOOTH", "+AUTOBIND"},
       {{0x1F, 0x4C, 0x02}},
       {"Reset device name ok!\r\nPassword Is NULL!\r\n+AUTOBIND:0"},
       {}},
      {"no language (serial)",
       false,
       [](ParamValues& v) { v.languageIndex = -1; },
       {"+CHANGE BAUD", "+TIME", "+RNAME BLUETOOTH", "+CHANGE BLUETOOTH PIN", "+AUTOBIND"},
       {{0x1F, 0x44, 0x00, 0x0D, 0x0A}},
       {},
       {"1f 4c"}},
      {"India (serial)",
       false,
       [](ParamValues& v) { v.languageIndex = 8; },
       {"+CHANGE BAUD", "+TIME", "+RNAME BLUETOOTH", "+CHANGE BLUETOOTH PIN", "+AUTOBIND"},
       {{0x1F, 0x4C, 0x08}},
       {"1f 4c 08 0d 0a"},
       {}},
      {"India (device)",
       true,
       [](ParamValues& v) { v.languageIndex = 8; },
       {"+CHANGE BAUD", "+TIME", "+RNAME BLUETOOTH", "+CHANGE BLUETOOTH PIN", "+AUTOBIND"},
       {{0x1F, 0x44, 0x00, 0x0D, 0x0A}},
       {},
       {"1f 4c"}},
      {"Thai (device)",
       true,
       [](ParamValues& v) { v.languageIndex = 7; },
       {"+CHANGE BAUD", "+TIME", "+RNAME BLUETOOTH", "+CHANGE BLUETOOTH PIN", "+AUTOBIND"},
       {{0x1F, 0x4C, 0x07}},
       {"1f 4c 07 0d 0a"},
       {}},
      {"binding, 8*16, reverse, bold off",
       false,
       [](ParamValues& v) {
         v.autoBind = true;
         v.font12x24 = false;
         v.reverse = true;
         v.bold = false;
         // Index -1 drops the language sequence, so the settings begin at 1F 44 and the five that
         // remain are all compared. The fields set above show up as 01 or 00 in those bytes and in
         // +AUTOBIND:1.
         v.languageIndex = -1;
       },
       {"+CHANGE BAUD", "+TIME", "+RNAME BLUETOOTH", "+CHANGE BLUETOOTH PIN", "+AUTOBIND"},
       {{0x1F, 0x44, 0x01, 0x0D, 0x0A},
        {0x1F, 0x46, 0x00, 0x0D, 0x0A},
        {0x1F, 0x2D, 0x00, 0x0D},
        {0x1F, 0x49, 0x01, 0x0D, 0x0A},
        {0x1F, 0x46, 0x00}},
       {"+AUTOBIND:1\r\n\r\nSet Auto Bind ok!", "1f 44 01 0d 0a", "1f 46 00 0d 0a \r\n", "1f 49 01 0d 0a"},
       {}},
  };
  for (const auto& c : cases) {
    auto& printer = c.device ? DevicePrinter() : SerialPrinter(115200);
    // A fresh copy for each case keeps one case's edit from reaching the next.
    ParamValues values = FullValues();
    c.edit(values);
    FixedParamSource source(values, &pageLog);
    EXPECT_TRUE(OnSetClicked(Desk(), source)) << c.what << "\n" << pageLog.Text();
    const auto state = Settled(printer);
    EXPECT_EQ(Keywords(state.commands), c.keywords) << c.what;
    // Must be an ASSERT: the next check builds a vector from begin() + firstSettings.size(), which
    // would run past the end if the printer had received fewer sequences.
    ASSERT_GE(state.settings.size(), c.firstSettings.size()) << c.what;
    EXPECT_EQ(std::vector<Bytes>(state.settings.begin(), state.settings.begin() + c.firstSettings.size()),
              c.firstSettings)
        << c.what;
    for (const char* text : c.logHas) EXPECT_NE(pageLog.Text().find(text), std::string::npos) << c.what << ": " << text;
    for (const char* text : c.logLacks)
      EXPECT_EQ(pageLog.Text().find(text), std::string::npos) << c.what << ": " << text;
    NextCase();
  }
}

TEST_F(ParamTransactionTest, PrinterThatFailsTheBaudStepStopsEverything) {
  // The baud change is the first step, so a failure there must leave everything after it unsent.
  // The two links word it differently: a silent printer gives one line on serial, and two on a
  // device link.
  const struct {
    const char* what;
    bool device;
    sim::Faults faults;
    const char* lastLines;
  } cases[] = {
      {"silent, serial", false, {.silent = true}, "Read COM failed!\r\n"},
      {"no OK, serial", false, {.noOk = true}, "CHANGE BAUD error!\r\n"},
      {"silent, device", true, {.silent = true}, "Read Device failed!\r\nCHANGE BAUD error!\r\n"},
      // "ERROR\r\n" takes two reads, the third finds nothing.
      {"no OK, device", true, {.noOk = true}, "Read Device failed!\r\nCHANGE BAUD error!\r\n"},
  };
  for (const auto& c : cases) {
    auto& printer = c.device ? DevicePrinter(c.faults) : SerialPrinter(9600, c.faults);
    // Remembered so that the check after the run can show that a failed baud step leaves the link
    // at its old rate: a serial link that starts at 9600 must still report 9600.
    const std::uint32_t baudBefore = Desk().Baud();
    FixedParamSource source(FullValues(), &pageLog);
    EXPECT_FALSE(OnSetClicked(Desk(), source)) << c.what;
    // An exact match, so the log may hold no line from a later step and none left over from the
    // case before.
    EXPECT_EQ(pageLog.Text(), c.lastLines) << c.what;
    const auto state = Quiet(printer);
    EXPECT_EQ(state.commands, std::vector<std::string>{"+CHANGE BAUD:5"}) << c.what;
    EXPECT_TRUE(state.settings.empty()) << c.what;
    EXPECT_EQ(Desk().Baud(), baudBefore) << c.what;
    EXPECT_TRUE(test::LockIsFree(Desk())) << c.what;
    NextCase();
  }
}

// A name or PIN that would end its line early (and run the rest as commands), or that does
// not fit the command buffer, is refused before anything is sent: not even the baud change.
TEST_F(ParamTransactionTest, RefusedTextSendsNothingAtAll) {
  // The texts are std::string, not const char* as in the tables above, because they are put
  // together at run time and have to outlive the loop that builds them.
  struct Case {
    std::string what;
    bool device;
    ParamValues values;
    std::string message;
  };
  std::vector<Case> cases;
  for (const auto& c : test::ControlChars()) {
    ParamValues name = FullValues();
    // What follows the control character is a command in its own right. If the character ended the
    // line at the printer, "+AUTO TEST:7" would run as a second command.
    name.deviceName = "X" + c.text + "+AUTO TEST:7";
    // The refusal of a name quotes it with the control character escaped. The refusal of a PIN,
    // below, gives the reason without quoting the PIN.
    cases.push_back({std::string("name with ") + c.name, false, name, std::string("Device name \"X") + c.escaped});
    ParamValues pin = FullValues();
    pin.pin = "1" + c.text + "+SELFTEST";
    cases.push_back({std::string("PIN with ") + c.name, false, pin, "The PIN contains a control character"});
  }
  ParamValues longName = FullValues();
  // "+RNAME BLUETOOTH:" takes 17 bytes and CR LF 2, so 1005 name bytes make a line of 1024, one
  // more than the 1023 that fit.
  longName.deviceName = std::string(1005, 'N');
  cases.push_back({"name one byte too long", false, longName, "too long for its command line"});
  cases.push_back({"name one byte too long, device link", true, longName, "too long for its command line"});
  ParamValues crlfName = FullValues();
  crlfName.deviceName = "X\r\n+AUTO TEST:7";
  cases.push_back({"name with CR LF, device link", true, crlfName, "contains a control character"});

  for (const auto& c : cases) {
    auto& printer = c.device ? DevicePrinter() : SerialPrinter(9600);
    FixedParamSource source(c.values, &pageLog);
    EXPECT_FALSE(OnSetClicked(Desk(), source)) << c.what;
    EXPECT_NE(pageLog.Text().find(c.message), std::string::npos) << c.what << ": " << pageLog.Text();
    // The name cases still carry the PIN 8642 from FullValues, so this shows that refusing the
    // name does not put the PIN in the log.
    EXPECT_EQ(pageLog.Text().find("8642"), std::string::npos) << c.what << ": PIN in clear";
    EXPECT_EQ(ui.MainMessageIds(), std::vector<int>{}) << c.what << ": the link was not even opened";
    const auto state = Quiet(printer);
    EXPECT_TRUE(state.commands.empty()) << c.what;
    EXPECT_TRUE(state.settings.empty()) << c.what;
    // Both counts are unsigned, so a sum of zero means that neither garbled bytes nor console text
    // reached the printer.
    EXPECT_EQ(state.garbled_bytes + state.console.size(), 0u) << c.what;
    EXPECT_EQ(Desk().Baud(), c.device ? 115200u : 9600u) << c.what;
    EXPECT_TRUE(test::LockIsFree(Desk())) << c.what;
    NextCase();
  }
  // The longest name that still fits goes through.
  auto& printer = SerialPrinter(115200);
  ParamValues values = FullValues();
  // 1023 less the 19 bytes of keyword, colon and CR LF leaves 1004, one less than the refused name
  // above. Together the two lengths fix the limit exactly.
  values.deviceName = std::string(1023 - std::string("+RNAME BLUETOOTH:\r\n").size(), 'N');
  FixedParamSource source(values, &pageLog);
  EXPECT_TRUE(OnSetClicked(Desk(), source)) << pageLog.Text();
  EXPECT_EQ(Settled(printer).device_name, values.deviceName);
}

TEST_F(ParamTransactionTest, TextChangedWhileTheRunIsUnderWayIsCheckedAtItsStep) {
  // The page's name box edited during the baud change: the step refuses what it now holds.
  struct LivePage : FixedParamSource {
    using FixedParamSource::FixedParamSource;
    std::string BaudText() const override {
      // BaudText is const, hence the cast; the page object itself is not const, so the write is
      // well defined. The name is good when the run starts and passes the check made up front, and
      // turns bad only once the baud step asks for its text.
      const_cast<LivePage*>(this)->values.deviceName = "X\r\n+AUTO TEST:7";
      return FixedParamSource::BaudText();
    }
  };
  auto& printer = DevicePrinter();
  LivePage page(FullValues(), &pageLog);
  EXPECT_FALSE(OnSetClicked(Desk(), page));
  EXPECT_NE(pageLog.Text().find("Device name \"X\\r\\n+AUTO TEST:7\" contains a control character"), std::string::npos)
      << pageLog.Text();
  const auto state = Quiet(printer);
  // Baud and time were already sent when the name step refused. No PIN command follows, so the run
  // stops there instead of skipping the name.
  EXPECT_EQ(Keywords(state.commands), (std::vector<std::string>{"+CHANGE BAUD", "+TIME"}));
  // Would be 7 if the second line hidden in the name had been carried out.
  EXPECT_EQ(state.autotest_minutes, 0);
  EXPECT_TRUE(test::LockIsFree(Desk()));
}

TEST_F(ParamTransactionTest, BusyPortShowsTheVariantsMessageAndSendsNothing) {
  auto& printer = DevicePrinter();
  std::promise<void> held, done;
  // Another thread holds the port while the click runs. launch::async is needed: a deferred task
  // would not start until get(), and the wait on held below would hang.
  auto holder = std::async(std::launch::async, [&] {
    PortLock lock(Desk());
    held.set_value();
    done.get_future().wait();
  });
  // Waits until the lock is really taken; without this the click could win the race and find the
  // port free.
  held.get_future().wait();
  FixedParamSource source(FullValues(), &pageLog);
  EXPECT_FALSE(OnSetClicked(Desk(), source));
  // Must come before holder.get(), which waits for a thread that is itself waiting for done.
  done.set_value();
  holder.get();
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Port is busy!"});
  EXPECT_TRUE(printer.State().commands.empty());
}

TEST_F(ParamTransactionTest, PortExceptionReachesTheCallerWithTheLockReleased) {
  auto& printer = DevicePrinter();
  device_->Port().throwAtWrite = 3;  // the device name line
  FixedParamSource source(FullValues(), &pageLog);
  EXPECT_THROW(OnSetClicked(Desk(), source), CSerialException);
  EXPECT_TRUE(test::LockIsFree(Desk()));
  // The first two writes carried the baud change and the time, and the third threw, so just these
  // two commands may have arrived.
  EXPECT_EQ(Keywords(Quiet(printer).commands), (std::vector<std::string>{"+CHANGE BAUD", "+TIME"}));
}

TEST_F(ParamTransactionTest, ValuesAreReadWhenEachStepNeedsThem) {
  // A page whose user edits the name while the baud change runs: the edit counts.
  struct LivePage : FixedParamSource {
    using FixedParamSource::FixedParamSource;
    std::string BaudText() const override {
      // The baud text is read before the name step, so this edit reaches the printer only if the
      // name is fetched at its own step. A run that copied all values at the start would send
      // "Shop-7".
      const_cast<LivePage*>(this)->values.deviceName = "Edited";
      return FixedParamSource::BaudText();
    }
  };
  auto& printer = DevicePrinter();
  LivePage page(FullValues(), &pageLog);
  ASSERT_TRUE(OnSetClicked(Desk(), page));
  EXPECT_EQ(Settled(printer).device_name, "Edited");
}

}  // namespace
}  // namespace quillon
