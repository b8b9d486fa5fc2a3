// quillon-cli send, selftest and autotest against the quillon-vprinter program.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "tests/support/CliRun.h"
#include "tests/support/VPrinterProcess.h"

namespace quillon {
namespace {

using test::RunCli;
using test::VPrinterProcess;

// Each call is a separate run of the command-line program, while the printer process stays up, so
// its counts build up across the calls and the totals at the end cover the whole sequence.
TEST(CliConsole, CommandsReachThePrinter) {
  VPrinterProcess printer;
  const auto cli = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", printer.Path()});
    return RunCli(args);
  };
  EXPECT_EQ(cli({"selftest"}).exitCode, 0);
  // The program may exit before the printer has handled the bytes, so the state is polled, not
  // read once.
  EXPECT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["selftest_count"].toInt() == 1; }));
  EXPECT_EQ(cli({"autotest", "--minutes", "5"}).exitCode, 0);
  EXPECT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["autotest_minutes"].toInt() == 5; }));
  EXPECT_EQ(cli({"autotest", "--stop"}).exitCode, 0);
  EXPECT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["autotest_minutes"].toInt() == 0; }));
  EXPECT_EQ(cli({"send", "--text", "+TIME?", "--newline"}).exitCode, 0);
  EXPECT_EQ(cli({"send", "--hex", "1f 4c 05"}).exitCode, 0);
  // The hex bytes are the last thing sent. Once language 5 shows, the text line sent before them
  // has been handled too, and the state can be copied.
  ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["language"].toInt() == 5; }));
  const QJsonObject s = printer.State();
  const QJsonArray commands = s["commands"].toArray();
  EXPECT_EQ(commands.last().toString(), "+TIME?");
  EXPECT_EQ(commands.size(), 4);  // self-test, two aging commands, the console line
  // 1f 4c 05 is counted as a setting, which is why it is missing from the four commands above.
  EXPECT_EQ(s["settings"].toArray().size(), 1);
}

TEST(CliConsole, RefusedInputSendsNothingAndExitsNonZero) {
  VPrinterProcess printer;
  const std::vector<std::vector<std::string>> refused = {
      {"send", "--hex", "1f zz"},
      {"autotest", "--minutes", "61"},
      {"autotest", "--minutes", "0"},
      {"autotest"},
      {"send"},
  };
  // Taken by value because the port option is put in front. The two added items move the
  // subcommand to index 2, which names the failing case.
  for (auto args : refused) {
    args.insert(args.begin(), {"--port", printer.Path()});
    const auto run = RunCli(args);
    EXPECT_NE(run.exitCode, 0) << args[2];
  }
  const auto bad = RunCli({"--port", printer.Path(), "send", "--hex", "1f zz"});
  // The message names the offending byte only.
  EXPECT_NE(bad.err.find("Not a hexadecimal byte: \"zz\""), std::string::npos) << bad.err;
  // The state is read after the refused runs. Although "1f" is valid by itself, it must not have
  // been sent ahead of the bad "zz".
  const QJsonObject s = printer.State();
  EXPECT_TRUE(s["commands"].toArray().isEmpty());
  EXPECT_TRUE(s["settings"].toArray().isEmpty());
  EXPECT_EQ(s["console_hex"].toString(), "");
}

}  // namespace
}  // namespace quillon
