// quillon-cli set and reset against the quillon-vprinter program, at real time.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "tests/support/CliRun.h"
#include "tests/support/VPrinterProcess.h"

namespace quillon {
namespace {

using test::RunCli;
using test::VPrinterProcess;

TEST(CliSet, WritesTheGivenSettingsAndShowsThePinMasked) {
  VPrinterProcess printer;
  const auto run = RunCli({"--port", printer.Path(), "--baud", "115200", "-v", "set", "--name", "X", "--pin", "1234",
                           "--language", "Latin", "--bold", "on"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("CHANGE BAUD ok!\nReOpen serial port with the new baudrate!\nSET TIME ok!\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("+CHANGE BLUETOOTH PIN:****\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Cancel Auto Bind ok!"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("1234"), std::string::npos) << "PIN in clear on stdout";
  EXPECT_EQ(run.err.find("1234"), std::string::npos) << "PIN in clear in the trace";

  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["settings"].toArray().size() == 6; }));
  const QJsonObject s = printer.State();
  EXPECT_EQ(s["device_name"].toString(), "X");
  EXPECT_EQ(s["pin"].toString(), "1234");
  EXPECT_EQ(s["language"].toInt(), 2);
  EXPECT_EQ(s["font"].toInt(), 0);
  EXPECT_EQ(s["bold"].toInt(), 1);
  EXPECT_EQ(s["underline"].toInt(), 0);
  EXPECT_EQ(s["reverse"].toInt(), 0);
  EXPECT_EQ(s["autobind"].toInt(), 0);
  EXPECT_EQ(s["garbled_bytes"].toInt(), 0);
}

TEST(CliSet, DefaultsAreThePagesStateAfterStartUp) {
  VPrinterProcess printer({"--baud", "9600"});
  const auto run = RunCli({"--port", printer.Path(), "--baud", "9600", "set", "--name", "Y"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["settings"].toArray().size() == 5; }));
  const QJsonObject s = printer.State();
  EXPECT_EQ(s["baud_index"].toInt(), 5) << "new baud 115200";
  EXPECT_EQ(s["garbled_bytes"].toInt(), 0);
  EXPECT_EQ(s["language"].toInt(), -1) << "no print language";
  const QJsonArray commands = s["commands"].toArray();
  ASSERT_EQ(commands.size(), 5);
  EXPECT_EQ(commands[3].toString(), "+CHANGE BLUETOOTH PIN:0000");
  EXPECT_EQ(commands[4].toString(), "+AUTOBIND:0");
}

TEST(CliSet, StoppedTransactionExitsNonZero) {
  VPrinterProcess printer({"--fault", "silent"});
  const auto run = RunCli({"--port", printer.Path(), "set"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.out.find("Read COM failed!"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("SET TIME"), std::string::npos) << run.out;
}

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
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["baud_index"].toInt() == 5; }));
  // The printer answers at 115200 from now on.
  const auto after = RunCli({"--port", printer.Path(), "--baud", "115200", "selftest"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["selftest_count"].toInt() == 1; }));
  EXPECT_EQ(printer.State()["garbled_bytes"].toInt(), 0);
}

TEST(CliReset, RefusedResetExitsNonZero) {
  VPrinterProcess printer({"--fault", "no-ok"});
  const auto run = RunCli({"--port", printer.Path(), "reset"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("RESET failed!"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quillon
