/*
 * Tests how the printer's input is split into command lines, settings and console bytes. Bytes go
 * into InputSplitter one at a time; it calls TraceSink, which writes a command line as [..], a
 * setting as {..} and a console byte as <..>. The tests compare that one string, so they check the
 * order of the calls as well as their content.
 */
#include "sim/InputSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/StateJson.h"

namespace quillon::sim {
namespace {

// Writes what the splitter reports in one readable trace.
class TraceSink : public InputSink {
 public:
  // Close comes first so that a setting still being collected is written ahead of the line that
  // followed it.
  void OnCommandLine(const std::string& line) override { Close(), trace += "[" + line + "]"; }
  // A setting is reported as soon as its value is known, and further bytes may follow through
  // OnSettingTail. It therefore stays open until the next event or Finish writes it out.
  void OnSetting(std::uint8_t code, std::uint8_t value) override {
    Close();
    setting = {0x1F, code, value};
    open = true;
  }
  void OnSettingTail(std::uint8_t byte) override { setting.push_back(byte); }
  void OnConsole(std::uint8_t byte) override {
    Close();
    trace += "<" + HexText({byte}) + ">";
  }
  std::string Finish() {
    Close();
    return trace;
  }

 private:
  void Close() {
    if (open) trace += "{" + HexText(setting) + "}";
    open = false;
  }
  std::string trace;
  std::vector<std::uint8_t> setting;
  bool open = false;
};

struct SplitCase {
  const char* name;
  // Inputs with binary bytes are built with an explicit length, since a plain literal would end at
  // its first zero byte. The length must be changed along with the text.
  std::string input;
  bool flushAtEnd;
  std::string expected;
};

class InputSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(InputSplitterTest, SplitsLinesSettingsAndConsole) {
  const SplitCase& c = GetParam();
  TraceSink sink;
  InputSplitter splitter(sink);
  for (char ch : c.input) splitter.Feed(static_cast<std::uint8_t>(ch));
  if (c.flushAtEnd) splitter.FlushPending();
  EXPECT_EQ(sink.Finish(), c.expected);
}

// A CR or CR LF right behind a setting belongs to it; in 1f 46 0d 0d 0a the first 0d is the value
// and the other two bytes the tail. After an unknown code only the 1f is given up and the next
// byte is looked at afresh, so 1f 1f 44 00 still yields a setting. A plus opens a command at the
// start of a line or after a setting, not within text.
INSTANTIATE_TEST_SUITE_P(
    Forms, InputSplitterTest,
    ::testing::Values(
        SplitCase{"CommandLine", "+CHANGE BAUD:5\r\n", false, "[+CHANGE BAUD:5]"},
        SplitCase{"TwoLinesInOneWrite", "+SELFTEST\r\n+AUTO TEST:3\r\n", false, "[+SELFTEST][+AUTO TEST:3]"},
        SplitCase{"BareLfEndsALine", "+TIME?\n", false, "[+TIME?]"},
        SplitCase{"ThreeByteSetting", std::string("\x1f\x4c\x08", 3), false, "{1f 4c 08}"},
        SplitCase{"FourByteSetting", std::string("\x1f\x2d\x00\x0d", 4), false, "{1f 2d 00 0d}"},
        SplitCase{"FiveByteSetting", std::string("\x1f\x44\x01\x0d\x0a", 5), false, "{1f 44 01 0d 0a}"},
        // The value byte is taken whatever it is, even CR, LF or 0x1F.
        SplitCase{"ValueLooksLikeCr", std::string("\x1f\x46\x0d\x0d\x0a", 5), false, "{1f 46 0d 0d 0a}"},
        SplitCase{"SettingsBackToBack", std::string("\x1f\x46\x01\x1f\x4c\x02", 6), false, "{1f 46 01}{1f 4c 02}"},
        SplitCase{"LineRightAfterSetting", std::string("\x1f\x49\x00+SELFTEST\r\n", 14), false,
                  "{1f 49 00}[+SELFTEST]"},
        SplitCase{"UnknownCodeIsConsole", std::string("\x1f\x41\x01", 3), false, "<1f><41><01>"},
        SplitCase{"UnknownCodeThenRealSetting", std::string("\x1f\x1f\x44\x00", 4), false, "<1f>{1f 44 00}"},
        SplitCase{"PlusInsideTextIsText", "1+1\r\n", false, "<31><2b><31><0d><0a>"},
        SplitCase{"TextLineThenCommand", "hi\r\n+SELFTEST\r\n", false, "<68><69><0d><0a>[+SELFTEST]"},
        SplitCase{"UnfinishedLineBecomesConsole", "+AB", true, "<2b><41><42>"},
        SplitCase{"UnfinishedSettingBecomesConsole", std::string("\x1f\x46", 2), true, "<1f><46>"},
        SplitCase{"UnfinishedLineWaits", "+AB", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Flushing turns the unfinished line into console bytes and also puts the splitter back at the
// start of a line. Otherwise the second plus would count as text, as it does in "1+1".
TEST(InputSplitter, PlusAfterAFlushedLineOpensACommandAgain) {
  TraceSink sink;
  InputSplitter splitter(sink);
  for (char ch : std::string("+AB")) splitter.Feed(static_cast<std::uint8_t>(ch));
  EXPECT_TRUE(splitter.HasPending());
  splitter.FlushPending();
  EXPECT_FALSE(splitter.HasPending());
  for (char ch : std::string("+SELFTEST\r\n")) splitter.Feed(static_cast<std::uint8_t>(ch));
  EXPECT_EQ(sink.Finish(), "<2b><41><42>[+SELFTEST]");
}

}  // namespace
}  // namespace quillon::sim
