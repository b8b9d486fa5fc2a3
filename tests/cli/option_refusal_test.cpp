// Options that cannot be used are refused before any printer is reached, each in its own words
// on stderr, with a non-zero exit.
#include <gtest/gtest.h>

#include "tests/support/CliRun.h"

namespace quillon {
namespace {

// A single table drives a single parameterised test: each row pairs a command line with the exit
// code and the stderr line it must produce, and gtest runs each row as a case of its own. The rows
// are built first, then registered under their names, and the test body runs the CLI once per row
// and compares. No printer is set up here, so a row has to fail on its options or files alone.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  // 2 for the provision rows, 1 for the others; the test compares the exact value, not just
  // non-zero.
  int exitCode;
  std::string message;  // a whole line of stderr
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal;
// without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

std::vector<Refusal> Refusals() {
  // Nothing here creates this folder, so files under it cannot be opened. The provision rows still
  // expect the complaint about their options, not about the absent plan.
  const std::string missing = ::testing::TempDir() + "/quillon-no-such-folder";
  // Several rows sit just past a limit: the PIN has 17 characters where 16 are allowed, and 57g0
  // fails on its g alone. /dev/zero opens but never ends, so it has to be refused by its kind.
  return {
      {"AutotestWithoutAChoice", {"autotest"}, 1, "Give --minutes N or --stop."},
      {"SendWithoutAnything", {"send"}, 1, "Give --text or --hex."},
      {"ProvisionWithoutPrinters",
       {"provision", missing + "/plan.ini"},
       2,
       "Give the printers with --port, or --watch."},
      {"WatchingForUsbIdsThatAreNone",
       {"provision", missing + "/plan.ini", "--watch", "--match", "/dev/serial/by-path/*", "--match", "usb:0483:57g0"},
       2,
       "--match usb:0483:57g0: expected usb:VID:PID, each ID one to four hex digits (e.g. usb:0483:5720)"},
      {"UnknownLanguage",
       {"set", "--language", "Klingon"},
       1,
       "Unknown print language \"Klingon\"; one of: none, Chinese Simplified (0), Chinese Traditional (1), Latin (2), "
       "Greek (3), Cyrillic (4), Arabic (5), Hebrew (6), Thai (7), India (8)"},
      {"PinFileMissing",
       {"set", "--pin-file", missing + "/pin.txt"},
       1,
       "Could not read the PIN from " + missing + "/pin.txt"},
      {"PinTooLong", {"set", "--pin", "12345678901234567"}, 1, "The PIN has more than 16 characters."},
      {"NotABluetoothAddress",
       {"--link", "bt", "--device", "00:1b:35", "selftest"},
       1,
       "Not a Bluetooth address: \"00:1b:35\" (e.g. 00:1b:35:0a:bc:de)"},
      {"NotABluetoothPort",
       {"--port", "bt:00:1b:35", "selftest"},
       1,
       "Not a Bluetooth address: \"00:1b:35\" (e.g. 00:1b:35:0a:bc:de)"},
      {"PortOfAnotherKindThanTheLink",
       {"--link", "serial", "--port", "usb:/dev/hidraw3", "selftest"},
       1,
       "--port usb:/dev/hidraw3 names another link than --link serial."},
      {"PortOfAnotherPrinterThanTheDevice",
       {"--port", "bt:00:1b:35:0a:bc:de", "--device", "00:1b:35:0a:bc:df", "selftest"},
       1,
       "--port bt:00:1b:35:0a:bc:de names another printer than --device 00:1b:35:0a:bc:df."},
      {"ConfigurationMissing",
       {"--config", missing + "/Tarnwell.ini", "selftest"},
       1,
       "Configuration not read (cannot open " + missing + "/Tarnwell.ini)"},
      {"DownloadFileMissing", {"download", "font", missing + "/font.bin"}, 1, "Please select a file to send!"},
      {"DownloadFromADevice",
       {"download", "font", "/dev/zero"},
       1,
       "/dev/zero is not a regular file, so it cannot be a language pack."},
      {"ConfigurationIsAFolder",
       {"--config", ::testing::TempDir(), "selftest"},
       1,
       "Configuration not read (" + ::testing::TempDir() +
           " is not a regular file, so it cannot be a configuration file.)"},
      {"ConfigurationFromADevice",
       {"--config", "/dev/zero", "selftest"},
       1,
       "Configuration not read (/dev/zero is not a regular file, so it cannot be a configuration file.)"},
  };
}

class CliRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CliRefusal, SaysWhyAndExitsNonZero) {
  const Refusal& r = GetParam();
  const auto run = test::RunCli(r.args);
  EXPECT_EQ(run.exitCode, r.exitCode) << run.err;
  // The added newlines make the match a whole line, even the first one; other lines may stand
  // around it, but a prefix or suffix on the message fails.
  EXPECT_NE(("\n" + run.err).find("\n" + r.message + "\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

// The row's name ends the test's name, as in Options/CliRefusal.SaysWhyAndExitsNonZero/PinTooLong,
// so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Options, CliRefusal, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
