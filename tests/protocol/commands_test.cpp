/*
 * Pins down the bytes sent to the printer, both the text command lines and the binary setting
 * sequences. Expected values are written out as literals, since comparing the builders with their
 * own tables would miss a slip in those tables. The rest checks that the baud tables match index
 * by index and where the limit of the command buffer lies.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "protocol/Commands.h"

namespace quillon {
namespace {

// One row of the table: the line is already built when the row is made, and a failure is reported
// under the row's label.
struct LineCase {
  const char* what;
  std::string line;
  const char* expected;
};

TEST(CommandLines, CarryTheExactBytes) {
  std::tm march5{};
  // std::tm counts years from 1900 and months from 0, so 115 and 2 must come out as 2015 and 03.
  // The single-digit fields of this date show the zero padding; the second date has two digits
  // throughout.
  march5.tm_year = 2015 - 1900;
  march5.tm_mon = 2;
  march5.tm_mday = 5;
  march5.tm_hour = 7;
  march5.tm_min = 4;
  march5.tm_sec = 9;
  std::tm newYear{};
  newYear.tm_year = 2031 - 1900;
  newYear.tm_mon = 11;
  newYear.tm_mday = 31;
  newYear.tm_hour = 23;
  newYear.tm_min = 59;
  newYear.tm_sec = 58;
  // Some rows fix what happens at the edges. A rate outside the list gives an empty line instead
  // of a command, and "9600 " with its trailing space counts as such, so the text must match
  // exactly. An empty name still makes a complete line, and slot -1 is sent as slot 0.
  const LineCase cases[] = {
      {"baud 9600", cmd::ChangeBaudLine("9600"), "+CHANGE BAUD:0\r\n"},
      {"baud 14400", cmd::ChangeBaudLine("14400"), "+CHANGE BAUD:1\r\n"},
      {"baud 19200", cmd::ChangeBaudLine("19200"), "+CHANGE BAUD:2\r\n"},
      {"baud 38400", cmd::ChangeBaudLine("38400"), "+CHANGE BAUD:3\r\n"},
      {"baud 57600", cmd::ChangeBaudLine("57600"), "+CHANGE BAUD:4\r\n"},
      {"baud 115200", cmd::ChangeBaudLine("115200"), "+CHANGE BAUD:5\r\n"},
      {"baud 4800", cmd::ChangeBaudLine("4800"), "+CHANGE BAUD:6\r\n"},
      {"baud 1200", cmd::ChangeBaudLine("1200"), "+CHANGE BAUD:7\r\n"},
      {"baud not in the list", cmd::ChangeBaudLine("2400"), ""},
      {"baud text with a space", cmd::ChangeBaudLine("9600 "), ""},
      {"clock, leading zeros", cmd::TimeLine(march5), "+TIME:2015-03-05,07:04:09\r\n"},
      {"clock, two-digit fields", cmd::TimeLine(newYear), "+TIME:2031-12-31,23:59:58\r\n"},
      {"device name", cmd::RenameBluetoothLine("KELVANE"), "+RNAME BLUETOOTH:KELVANE\r\n"},
      {"empty device name", cmd::RenameBluetoothLine(""), "+RNAME BLUETOOTH:\r\n"},
      {"PIN", cmd::ChangePinLine("1234"), "+CHANGE BLUETOOTH PIN:1234\r\n"},
      {"masked PIN", cmd::MaskedPinLine("123456"), "+CHANGE BLUETOOTH PIN:******\r\n"},
      {"auto bind on", cmd::AutoBindLine(true), "+AUTOBIND:1\r\n"},
      {"auto bind off", cmd::AutoBindLine(false), "+AUTOBIND:0\r\n"},
      {"factory reset", std::string(cmd::kResetBluetoothLine), "+RESET BLUETOOTH\r\n"},
      {"self-test", std::string(cmd::kSelfTestLine), "+SELFTEST\r\n"},
      {"aging 1 minute", cmd::AutoTestLine(1), "+AUTO TEST:1\r\n"},
      {"aging 60 minutes", cmd::AutoTestLine(60), "+AUTO TEST:60\r\n"},
      {"aging stop", cmd::AutoTestLine(0), "+AUTO TEST:0\r\n"},
      {"font download", cmd::DownloadFontLine("GB18030.bin"), "+DOWNLOAD FONT:GB18030.bin\r\n"},
      {"logo in slot 3", cmd::DownloadLogoLine(3, 18432), "+DOWNLOAD LOGO:3,18432\r\n"},
      {"logo in slot 0", cmd::DownloadLogoLine(0, 30720), "+DOWNLOAD LOGO:0,30720\r\n"},
      {"logo with no slot", cmd::DownloadLogoLine(-1, 48), "+DOWNLOAD LOGO:0,48\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected) << c.what;
}

// The index in the tables is the number sent to the printer, and it does not follow the size of
// the rate: 9600 is 0 but 4800 is 6. Sorting either table would therefore change the protocol.
TEST(CommandLines, BaudTablesAgreeBothWays) {
  for (std::size_t i = 0; i < cmd::kBaudTexts.size(); ++i) {
    EXPECT_EQ(cmd::BaudIndexFromText(cmd::kBaudTexts[i]), static_cast<int>(i));
    EXPECT_EQ(cmd::BaudIndexFromRate(cmd::kBaudRates[i]), static_cast<int>(i));
    // The text and the number at one index must be the same rate, or a choice by text and a lookup
    // by rate would disagree.
    EXPECT_EQ(std::to_string(cmd::kBaudRates[i]), cmd::kBaudTexts[i]);
  }
  // A rate that is not listed gives -1, which callers must check before using it as an index.
  EXPECT_EQ(cmd::BaudIndexFromRate(2400), -1);
}

// The printer's own numbering, spelled out: the desktop, the CLI and the virtual printer all
// read this one table, so only a literal catches a slip in it.
TEST(CommandLines, EachRateHasThePrintersIndex) {
  const std::pair<std::uint32_t, const char*> rates[] = {{9600, "+CHANGE BAUD:0\r\n"},  {14400, "+CHANGE BAUD:1\r\n"},
                                                         {19200, "+CHANGE BAUD:2\r\n"}, {38400, "+CHANGE BAUD:3\r\n"},
                                                         {57600, "+CHANGE BAUD:4\r\n"}, {115200, "+CHANGE BAUD:5\r\n"},
                                                         {4800, "+CHANGE BAUD:6\r\n"},  {1200, "+CHANGE BAUD:7\r\n"}};
  for (const auto& [rate, line] : rates) EXPECT_EQ(cmd::ChangeBaudLine(std::to_string(rate)), line) << rate;
  // This is the rate the factory reset tests expect the link to move to.
  EXPECT_EQ(cmd::kBaudRates[cmd::kFactoryBaudIndex], 115200u);
}

// 1023 characters and the zero fill the 1024 bytes exactly; one more character leaves no place for
// the zero.
TEST(CommandLines, BufferLeavesRoomForTheTerminatingZero) {
  EXPECT_TRUE(cmd::FitsCommandBuffer(std::string(1023, 'x')));
  EXPECT_FALSE(cmd::FitsCommandBuffer(std::string(1024, 'x')));
}

TEST(SettingSequences, CarryTheExactBytes) {
  using B = cmd::Bytes;
  // The endings differ and must stay so: the repeated bold has no CR LF, and underline ends in CR
  // alone. PrinterFixture::Settled knows the end of a run by that 3-byte bold sequence. The font
  // flag runs the other way from the on/off flags, true giving 0. Several sequences hold zero
  // bytes, so they have to be handled by length and not as C strings.
  const struct {
    const char* what;
    B bytes;
    B expected;
  } cases[] = {
      {"language 0", cmd::LanguageSequence(0), B{0x1F, 0x4C, 0x00}},
      {"language India", cmd::LanguageSequence(8), B{0x1F, 0x4C, 0x08}},
      {"font 12*24", cmd::FontSequence(true), B{0x1F, 0x44, 0x00, 0x0D, 0x0A}},
      {"font 8*16", cmd::FontSequence(false), B{0x1F, 0x44, 0x01, 0x0D, 0x0A}},
      {"bold on", cmd::BoldSequence(true), B{0x1F, 0x46, 0x01, 0x0D, 0x0A}},
      {"bold off", cmd::BoldSequence(false), B{0x1F, 0x46, 0x00, 0x0D, 0x0A}},
      {"bold repeated on", cmd::BoldRepeatSequence(true), B{0x1F, 0x46, 0x01}},
      {"bold repeated off", cmd::BoldRepeatSequence(false), B{0x1F, 0x46, 0x00}},
      {"underline off", cmd::UnderlineOffSequence(), B{0x1F, 0x2D, 0x00, 0x0D}},
      {"reverse on", cmd::ReverseSequence(true), B{0x1F, 0x49, 0x01, 0x0D, 0x0A}},
      {"reverse off", cmd::ReverseSequence(false), B{0x1F, 0x49, 0x00, 0x0D, 0x0A}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;
}

}  // namespace
}  // namespace quillon
