#include <gtest/gtest.h>

#include "printtest/HexInput.h"

namespace quillon::printtest {
namespace {

TEST(HexInput, OnlyTheLastCharacterIsJudged) {
  const struct {
    const char* box;
    bool accepted;
  } cases[] = {
      {"", true},      {"1f 4c 0", true}, {"1f ", true},
      {"a", true},     {"F", true},       {"0", true},  // accepted although the message names 1~9
      {"1f g", false}, {"1fx", false},    {"1f\n", false},
      {"-", false},    {"zz 1f", true},  // pasted in one step: the characters before the last are not looked at
  };
  for (const auto& c : cases) EXPECT_EQ(HexInputAllowed(c.box), c.accepted) << '"' << c.box << '"';
}

TEST(HexInput, EachModeKeepsItsOwnText) {
  ConsoleInput input;
  EXPECT_TRUE(AcceptInputChange(input, false, "hello"));
  EXPECT_TRUE(AcceptInputChange(input, true, "1f 4c"));
  // A refused edit leaves the saved hex text for the page to put back.
  EXPECT_FALSE(AcceptInputChange(input, true, "1f 4cg"));
  EXPECT_EQ(TextForMode(input, true), "1f 4c");
  EXPECT_EQ(TextForMode(input, false), "hello");
  // Emptying the box in hex mode empties the saved hex text.
  EXPECT_TRUE(AcceptInputChange(input, true, ""));
  EXPECT_EQ(TextForMode(input, true), "");
  // Text mode takes anything.
  EXPECT_TRUE(AcceptInputChange(input, false, "g!?"));
  EXPECT_EQ(TextForMode(input, false), "g!?");
}

}  // namespace
}  // namespace quillon::printtest
