// The PIN as quillon-cli set takes it from --pin, a file or stdin, against the quillon-vprinter
// program: what the printer is sent, byte for byte, or why nothing is sent at all.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/CliRun.h"
#include "tests/support/VPrinterProcess.h"

namespace quillon::test {
namespace {

std::string WritePinFile(const std::string& name, const std::string& content) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// The exact bytes of the printer's PIN command line, as the printer received it.
std::string PinLineBytes(const QJsonObject& state) {
  const std::string lead = Hex("+CHANGE BLUETOOTH PIN:");
  for (const auto& line : state["commands_hex"].toArray())
    if (line.toString().toStdString().rfind(lead, 0) == 0) return line.toString().toStdString();
  return {};
}

// quillon-cli set with the PIN options given, and `input` on stdin (a pipe) when there is some.
CliResult RunSet(const VPrinterProcess& printer, const std::vector<std::string>& pinArgs, const std::string& input) {
  std::vector<std::string> args{"--port", printer.Path(), "set"};
  args.insert(args.end(), pinArgs.begin(), pinArgs.end());
  return input.empty() ? RunCli(args) : RunCliWithInput(args, input);
}

// A file saved by a Windows editor starts with a byte-order mark; the PIN is what follows it.
TEST(CliPin, AByteOrderMarkIsNotSentAsPartOfThePin) {
  struct Case {
    const char* what;
    std::vector<std::string> pinArgs;
    std::string input;  // on stdin, a pipe
  };
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"file, LF", {"--pin-file", WritePinFile("bom-lf.txt", bom + "2468\n")}, ""},
      {"file, CR LF, no end of line", {"--pin-file", WritePinFile("bom-crlf.txt", bom + "2468\r\nmore\r\n")}, ""},
      {"stdin", {"--pin-file", "-"}, bom + "2468\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VPrinterProcess printer;
    const CliResult run = RunSet(printer, c.pinArgs, c.input);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(printer.WaitForState([](const QJsonObject& s) { return s["settings"].toArray().size() == 5; }));
    EXPECT_EQ(PinLineBytes(printer.State()), Hex("+CHANGE BLUETOOTH PIN:2468"))
        << QJsonDocument(printer.State()).toJson().toStdString();
  }
}

// A PIN that cannot be what the user meant is refused before the link opens: nothing reaches
// the printer, and the user is told why.
TEST(CliPin, APinThatCannotBeMeantIsRefusedAndNothingIsSent) {
  struct Case {
    const char* what;
    std::vector<std::string> pinArgs;
    std::string input;
    std::string message;  // a whole line of stderr
  };
  const std::string blank = WritePinFile("blank.txt", "\n1234\n");
  const std::string blankCrLf = WritePinFile("blank-crlf.txt", "\r\n");
  const std::string bomOnly = WritePinFile("bom-only.txt", "\xEF\xBB\xBF\n");
  const std::string spaces = WritePinFile("spaces.txt", "    \n");
  const std::string arabic = WritePinFile("arabic.txt", "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\n");
  const Case cases[] = {
      {"blank first line", {"--pin-file", blank}, "", "The first line of " + blank + " holds no PIN."},
      {"blank CR LF line", {"--pin-file", blankCrLf}, "", "The first line of " + blankCrLf + " holds no PIN."},
      {"byte-order mark alone", {"--pin-file", bomOnly}, "", "The first line of " + bomOnly + " holds no PIN."},
      {"blank line on stdin", {"--pin-file", "-"}, "\n", "The first line of - holds no PIN."},
      {"spaces given", {"--pin", "   "}, "", "The PIN is only spaces."},
      {"spaces in a file", {"--pin-file", spaces}, "", "The PIN is only spaces."},
      {"accented letter given",
       {"--pin",
        "12\xC3\xA9"
        "4"},
       "",
       "The PIN may hold ASCII characters only."},
      {"other digits in a file", {"--pin-file", arabic}, "", "The PIN may hold ASCII characters only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VPrinterProcess printer;
    const CliResult run = RunSet(printer, c.pinArgs, c.input);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, c.message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(printer.State()["commands"].toArray().isEmpty()) << "the printer was reached";
  }
}

}  // namespace
}  // namespace quillon::test
