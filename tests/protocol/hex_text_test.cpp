/*
 * Pins down how HexTextToBytes turns delimited hex text into bytes: each token gives one byte, the
 * bytes are appended to the caller's vector, and one bad token refuses the whole text.
 */
#include <gtest/gtest.h>

#include "protocol/HexText.h"

namespace quillon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A token keeps its low 8 bits: "1ff" is 0x1FF and leaves 0xFF, "100" leaves 0x00. Runs of
// delimiters, and text made of nothing else, add no byte.
TEST(HexTextToBytes, OneBytePerToken) {
  const struct {
    const char* text;
    Bytes expected;
  } cases[] = {
      {"1f 4c 05 0d 0a", {0x1F, 0x4C, 0x05, 0x0D, 0x0A}},
      {"   1f    4c  05   ", {0x1F, 0x4C, 0x05}},
      {"", {}},
      {"    ", {}},
      {"F", {0x0F}},
      {"AbC", {0xBC}},  // low 8 bits
      {"1ff", {0xFF}},
      {"100", {0x00}},
      {"0x1f 0X4C", {0x1F, 0x4C}},
      {"-1 +2", {0xFF, 0x02}},        // as the C library reads a signed %x
      {"123456789abcdef01", {0x01}},  // no overflow on long tokens
  };
  for (const auto& c : cases) {
    Bytes bytes;
    EXPECT_TRUE(HexTextToBytes(c.text, bytes, " ")) << c.text;
    EXPECT_EQ(bytes, c.expected) << c.text;
  }
}

TEST(HexTextToBytes, AppendsToWhatIsThere) {
  Bytes bytes{0xAA};
  ASSERT_TRUE(HexTextToBytes("01 02", bytes, " "));
  EXPECT_EQ(bytes, (Bytes{0xAA, 0x01, 0x02}));
}

TEST(HexTextToBytes, OtherDelimitersSplitTokens) {
  Bytes bytes;
  // Either character of the delimiter string splits by itself, and the gap inside ";;" yields no
  // zero byte, so three bytes come out.
  ASSERT_TRUE(HexTextToBytes("1f,4c;;00", bytes, ",;"));
  EXPECT_EQ(bytes, (Bytes{0x1F, 0x4C, 0x00}));
}

TEST(HexTextToBytes, RefusesTheWholeTextAtANonHexToken) {
  const struct {
    const char* text;
    const char* badToken;
  } cases[] = {
      {"1f zz", "zz"},     {"g", "g"},    {"1f 4g 00", "4g"},   {"0x", "0x"},
      {"0xzz 01", "0xzz"}, {"- 01", "-"}, {"1f\t4c", "1f\t4c"},  // a tab is no delimiter here
  };
  for (const auto& c : cases) {
    // The 0x55 already in the vector must be all that remains: in "1f zz" the good 1f comes first,
    // yet it must not be appended.
    Bytes bytes{0x55};
    std::string bad;
    EXPECT_FALSE(HexTextToBytes(c.text, bytes, " ", &bad)) << c.text;
    EXPECT_EQ(bad, c.badToken) << c.text;
    EXPECT_EQ(bytes, Bytes{0x55}) << "nothing appended for " << c.text;
  }
  EXPECT_EQ(NotHexByteMessage("zz"), "Not a hexadecimal byte: \"zz\"");
}

}  // namespace
}  // namespace quillon
