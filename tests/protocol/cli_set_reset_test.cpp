// quillon-cli set and reset against the quillon-vprinter program, at real time.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "protocol/CommandValue.h"
#include "tests/protocol/ControlChars.h"
#include "tests/support/CliRun.h"
#include "tests/support/VPrinterProcess.h"

namespace quillon {
namespace {

using test::RunCli;
using test::VPrinterProcess;

// A full run with name, PIN and language. The -v trace is switched on so that the PIN can be
// looked for in both output streams.
TEST(CliSet, WritesTheGivenSettingsAndShowsThePinMasked) {
  VPrinterProcess printer;
  const auto run = RunCli({"--port", printer.Path(), "--baud", "115200", "-v", "set", "--name", "X", "--pin", "1234",
                           "--language", "Latin", "--bold", "on"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("CHANGE BAUD ok!\nReOpen serial port with the new baudrate!\nSET TIME ok!\n"),
            std::string::npos)
      << run.out;
  // One star stands for each PIN character, so the four digits show as four stars.
  EXPECT_NE(run.out.find("+CHANGE BLUETOOTH PIN:****\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Cancel Auto Bind ok!"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("1234"), std::string::npos) << "PIN in clear on stdout";
  EXPECT_EQ(run.err.find("1234"), std::string::npos) << "PIN in clear in the trace";

  // A print language adds one sequence to the five that a run without it sends. The state is
  // polled because the program may exit before the printer has taken in its last bytes.
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["settings"].toArray().size() == 6; }));
  const QJsonObject s = printer.State();
  EXPECT_EQ(s["device_name"].toString(), "X");
  EXPECT_EQ(s["pin"].toString(), "1234");
  EXPECT_EQ(s["language"].toInt(), 2);
  EXPECT_EQ(s["font"].toInt(), 0);
  EXPECT_EQ(s["bold"].toInt(), 1);
  EXPECT_EQ(s["underline"].toInt(), 0);
  EXPECT_EQ(s["reverse"].toInt(), 0);
  // Auto bind was not among the options, yet the run cancels it, as the "Cancel Auto Bind" line
  // above shows.
  EXPECT_EQ(s["autobind"].toInt(), 0);
  // Bytes received at the wrong rate would be counted here, so zero means both ends changed speed
  // together.
  EXPECT_EQ(s["garbled_bytes"].toInt(), 0);
}

// Leaves out name, PIN and language to see which commands are sent regardless.
TEST(CliSet, NameAndPinAreSentOnlyWhenGiven) {
  VPrinterProcess printer({"--baud", "9600"});
  const auto run = RunCli({"--port", printer.Path(), "--baud", "9600", "set", "--bold", "on"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["settings"].toArray().size() == 5; }));
  const QJsonObject s = printer.State();
  // The link was opened at 9600 and no --new-baud was given: --baud is the rate to talk at now,
  // and the rate to change to defaults to 115200, index 5.
  EXPECT_EQ(s["baud_index"].toInt(), 5) << "new baud 115200";
  EXPECT_EQ(s["garbled_bytes"].toInt(), 0);
  // The printer still reports -1 because no language sequence reached it, which also explains five
  // settings instead of six.
  EXPECT_EQ(s["language"].toInt(), -1) << "no print language";
  EXPECT_EQ(s["bold"].toInt(), 1);
  const QJsonArray commands = s["commands"].toArray();
  ASSERT_EQ(commands.size(), 3) << "baud, clock and binding only: no name, no PIN";
  EXPECT_EQ(commands[0].toString(), "+CHANGE BAUD:5");
  // Only the start of the clock line is compared, since the time in it is that of the run.
  EXPECT_TRUE(commands[1].toString().startsWith("+TIME:"));
  EXPECT_EQ(commands[2].toString(), "+AUTOBIND:0");
}

TEST(CliSet, BaudChangeIsFollowedByCommandsAtTheNewRate) {
  // The link is closed and opened again after the change, and each later command opens it anew.
  VPrinterProcess printer;
  const auto set = RunCli({"--port", printer.Path(), "set", "--new-baud", "9600"});
  ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
  EXPECT_NE(set.out.find("ReOpen serial port with the new baudrate!"), std::string::npos) << set.out;
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["settings"].toArray().size() == 5; }));
  // Two separate runs show that the new rate outlasts the process that set it. Waiting for count i
  // before going on ties each self-test to its own run.
  for (int i = 1; i <= 2; ++i) {
    const auto selftest = RunCli({"--port", printer.Path(), "--baud", "9600", "selftest"});
    EXPECT_EQ(selftest.exitCode, 0) << selftest.err;
    EXPECT_TRUE(printer.WaitForState([i](const QJsonObject& s) { return s["selftest_count"].toInt() == i; }));
  }
  // Index 0 is 9600, and it must still hold after the self-tests.
  EXPECT_EQ(printer.State()["baud_index"].toInt(), 0);
  EXPECT_EQ(printer.State()["garbled_bytes"].toInt(), 0);
}

// Every value that goes into a command line, tried with every control character: refused
// before the link is opened, with a message that names it, and the printer hears nothing.
TEST(CliSet, TextWithControlCharactersReachesNothing) {
  // The printer and the --baud option below agree on 9600, so a command that slipped through would
  // be understood and listed, not lost as garbled bytes.
  VPrinterProcess printer({"--baud", "9600"});
  const std::string dir = ::testing::TempDir();
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Case> cases;
  for (const auto& c : test::ControlChars()) {
    if (c.text.find('\0') != std::string::npos) continue;  // an argument cannot hold NUL; the PIN file can
    // The text after the control character is itself a command, which a printer would obey if the
    // character ended the first line. For CR LF the expected message stops after the escaped CR, a
    // prefix that fits the longer escaped name.
    cases.push_back({std::string("name with ") + c.name,
                     {"set", "--name", "X" + c.text + "+AUTO TEST:7"},
                     std::string("Device name \"X") + c.escaped});
    cases.push_back({std::string("PIN with ") + c.name,
                     {"set", "--pin", "1" + c.text + "+SELFTEST"},
                     "The PIN contains a control character"});
  }
  // The literals are split so that the digits 34 are not read as part of the \0 or \x1b escape.
  // The length 6 is given because a string built from the bare literal would end at the NUL: two
  // digits, NUL, two digits, newline.
  for (const std::string& content : {std::string("12\0"
                                                 "34\n",
                                                 6),
                                     std::string("12\x1b"
                                                 "34\n")}) {
    // The case count grows with each file, which gives each one its own name.
    const std::string file = dir + "/pin-" + std::to_string(cases.size());
    std::ofstream(file, std::ios::binary) << content;
    cases.push_back({"PIN file", {"set", "--pin-file", file}, "The PIN contains a control character"});
  }
  // One byte more than the 1004 that fit beside the command word, CR LF and the terminating zero.
  cases.push_back({"name too long", {"set", "--name", std::string(1005, 'N')}, "too long for its command line"});
  // CR and LF are legal in a Unix file name. The file really exists, so the refusal cannot come
  // from a missing pack, and the message quotes the file name without its directory.
  const std::string pack = dir + "/GB\r\n+SELFTEST.bin";
  std::ofstream(pack, std::ios::binary) << "pack";
  cases.push_back({"language pack file name",
                   {"download", "font", pack},
                   "Language pack file name \"GB\\r\\n+SELFTEST.bin\" contains a control character"});

  for (const auto& c : cases) {
    std::vector<std::string> args{"--port", printer.Path(), "--baud", "9600"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = RunCli(args);
    EXPECT_NE(run.exitCode, 0) << c.what;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    // One line, its value escaped: the raw text on a terminal could do what it did to the printer.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    // The final newline is cut off first, as it would itself be found as a control character.
    EXPECT_FALSE(cmd::FindControlChar(run.err.substr(0, run.err.size() - 1)).has_value()) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
  }
  // Nothing is expected to arrive, so there is no state to wait for; the pause gives stray bytes
  // time to show up before the state is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const QJsonObject s = printer.State();
  EXPECT_TRUE(s["commands"].toArray().isEmpty()) << QJsonDocument(s).toJson().toStdString();
  EXPECT_TRUE(s["settings"].toArray().isEmpty());
  EXPECT_TRUE(s["images"].toArray().isEmpty());
  // A run that got as far as its first command would have moved the printer from index 0 to the
  // default 115200, index 5.
  EXPECT_EQ(s["baud_index"].toInt(), 0) << "not even the baud change";
  EXPECT_EQ(s["garbled_bytes"].toInt(), 0);
}

TEST(CliSet, PinFromStdinIsReadUnseenOnATerminalAndAsItComesFromAPipe) {
  {
    VPrinterProcess printer;
    // The helper types the PIN once the prompt appears. Its out holds what the terminal showed, so
    // an echoed PIN would be found there.
    const auto run = test::RunCliOnTerminal({"--port", printer.Path(), "set", "--pin-file", "-"}, "PIN: ", "4321\n");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.find("4321"), std::string::npos) << "echoed: " << run.out;
    ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["settings"].toArray().size() == 5; }));
    EXPECT_EQ(printer.State()["pin"].toString(), "4321");
  }
  {
    VPrinterProcess printer;
    // The line end belongs to the input and not to the PIN: CR LF must go as a pair, or the CR
    // left behind would be a control character in the PIN.
    const auto run = test::RunCliWithInput({"--port", printer.Path(), "set", "--pin-file", "-"}, "2468\r\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("PIN: "), std::string::npos) << "no prompt for a pipe";
    ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["settings"].toArray().size() == 5; }));
    EXPECT_EQ(printer.State()["pin"].toString(), "2468");
  }
}

// A silent printer never acknowledges the baud change, the first step, so the run must end there
// and not reach the clock.
TEST(CliSet, StoppedTransactionExitsNonZero) {
  VPrinterProcess printer({"--fault", "silent"});
  const auto run = RunCli({"--port", printer.Path(), "set"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.out.find("Read COM failed!"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("SET TIME"), std::string::npos) << run.out;
}

// Each row has one bad value: a rate outside the list, an unknown language, a PIN of 17 characters
// and an unknown font. One printer serves them all, so the single check at the end covers every
// row.
TEST(CliSet, RefusesValuesThePageCouldNotHold) {
  VPrinterProcess printer;
  const std::vector<std::vector<std::string>> refused = {
      {"--new-baud", "2400"}, {"--language", "Klingon"}, {"--pin", "12345678901234567"}, {"--font", "10x20"}};
  for (const auto& options : refused) {
    std::vector<std::string> args{"--port", printer.Path(), "set"};
    args.insert(args.end(), options.begin(), options.end());
    const auto run = RunCli(args);
    EXPECT_NE(run.exitCode, 0) << options[0] << " " << options[1];
  }
  EXPECT_TRUE(printer.State()["commands"].toArray().isEmpty()) << "nothing reached the printer";
}

TEST(CliReset, SerialResetAt9600FollowsThePrinterTo115200) {
  VPrinterProcess printer({"--baud", "9600"});
  const auto run = RunCli({"--port", printer.Path(), "--baud", "9600", "reset"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("RESET success"), std::string::npos) << run.err;
  // The printer must have switched to index 5 before the next run opens the port at 115200, or the
  // self-test would arrive at the wrong rate.
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["baud_index"].toInt() == 5; }));
  // The printer answers at 115200 from now on.
  const auto after = RunCli({"--port", printer.Path(), "--baud", "115200", "selftest"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["selftest_count"].toInt() == 1; }));
  EXPECT_EQ(printer.State()["garbled_bytes"].toInt(), 0);
}

// Here the printer does answer, but without OK, and on a serial link that counts as a failed
// reset.
TEST(CliReset, RefusedResetExitsNonZero) {
  VPrinterProcess printer({"--fault", "no-ok"});
  const auto run = RunCli({"--port", printer.Path(), "reset"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("RESET failed!"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quillon
