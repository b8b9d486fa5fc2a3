/*
 * Checks the guard that keeps a value from breaking out of its command line. One search finds the
 * first control character in a value; another call takes the value with its finished line and
 * returns either an empty string or the message to show. The message names the value, quotes it
 * escaped and cut short, and leaves a secret unquoted.
 */
#include "protocol/CommandValue.h"

#include <gtest/gtest.h>

#include "protocol/Commands.h"
#include "tests/protocol/ControlChars.h"

namespace quillon::cmd {
namespace {

TEST(CommandValue, EveryControlCharacterIsFoundWhereverItSits) {
  for (const auto& c : test::ControlChars()) {
    for (const std::string& value : {c.text, "X" + c.text, "Shop" + c.text + "+SELFTEST"}) {
      const auto found = FindControlChar(value);
      ASSERT_TRUE(found.has_value()) << c.name;
      // Comparing only the length found lets CR LF pass with its CR alone: in "X" CR LF the find
      // is at offset 1.
      EXPECT_EQ(value.substr(found->offset, found->length), c.text.substr(0, found->length)) << c.name;
    }
  }
}

TEST(CommandValue, PrintableTextOfAnyScriptIsNoControlCharacter) {
  // Latin-1 letters, CJK, the U+00A0 just past C1, and bytes that are not UTF-8 at all (a
  // name in the printer's own code page) all go through.
  for (const char* value : {"KELVANE", "Caf\xc3\xa9 \xc2\xa0No.7", "\xe5\x95\x86\xe5\xba\x97", "\xb5\xea\xc3\xfb",
                            "~!@#$%^&*()_+{}|:\"<>?"}) {
    EXPECT_FALSE(FindControlChar(value).has_value()) << value;
  }
}

TEST(CommandValue, MessageNamesTheValueWithItsControlCharacterEscaped) {
  const std::string name = "X\r\n+AUTO TEST:7";
  // Every control character in the quoted name is escaped, while the brackets name just the first.
  EXPECT_EQ(CommandValueProblem(kDeviceNameValue, name, RenameBluetoothLine(name)),
            "Device name \"X\\r\\n+AUTO TEST:7\" contains a control character (\\r); nothing was sent.");
  for (const auto& c : test::ControlChars()) {
    const std::string value = "A" + c.text + "B";
    const std::string message = CommandValueProblem(kFontFileValue, value, DownloadFontLine(value));
    EXPECT_NE(message.find(std::string("\"A") + c.escaped), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(FindControlChar(message), std::nullopt) << c.name << ": the message itself must be printable";
  }
}

TEST(CommandValue, SecretIsNamedNeverQuoted) {
  const std::string pin = "4711\r\n+SELFTEST";
  const std::string message = CommandValueProblem(kPinValue, pin, ChangePinLine(pin));
  EXPECT_EQ(message, "The PIN contains a control character; nothing was sent.");
  // 1100 digits overflow the 1024-byte buffer by themselves, so the length message is tested
  // without a control character.
  const std::string longPin(1100, '7');
  const std::string tooLong = CommandValueProblem(kPinValue, longPin, ChangePinLine(longPin));
  EXPECT_EQ(tooLong, "The PIN is too long for its command line; nothing was sent.");
}

TEST(CommandValue, LengthIsMeasuredAgainstTheWholeLineInTheBuffer) {
  // "+RNAME BLUETOOTH:" and CR LF leave 1004 bytes of the 1024 with the terminating zero.
  const std::string fits(1004, 'N');
  // 17 bytes of command word, 1004 of name and 2 of CR LF make 1023, and the zero fills the
  // buffer.
  EXPECT_EQ(CommandValueProblem(kDeviceNameValue, fits, RenameBluetoothLine(fits)), "");
  const std::string over(1005, 'N');
  const std::string message = CommandValueProblem(kDeviceNameValue, over, RenameBluetoothLine(over));
  EXPECT_NE(message.find("is too long for its command line (1005 bytes, at most 1004)"), std::string::npos) << message;
  EXPECT_LT(message.size(), 200u) << "a long value is quoted cut short";
}

TEST(CommandValue, EscapedQuoteIsCutOnlyBetweenCharacters) {
  // A backslash is doubled so that one typed in a value cannot be mistaken for the start of an
  // escape.
  EXPECT_EQ(Escaped("a\\b"), "a\\\\b");
  // 20 two-byte letters cut after 5 bytes: the third letter is finished, not split.
  std::string letters;
  for (int i = 0; i < 20; ++i) letters += "\xc3\xa9";
  EXPECT_EQ(Escaped(letters, 5), "\xc3\xa9\xc3\xa9\xc3\xa9...");
}

}  // namespace
}  // namespace quillon::cmd
