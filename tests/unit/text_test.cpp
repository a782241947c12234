#include "run/text/text.h"

#include <gtest/gtest.h>

namespace kestrion {
namespace {

TEST(TextHelpers, TrimOnlyBlanks) {
  EXPECT_EQ(TrimLeadingBlanks("  \ta b "), "\ta b ");
  EXPECT_EQ(TrimTrailingBlanks("  a b\t  "), "  a b\t");
  EXPECT_EQ(TrimLeadingBlanks("   "), "");
  EXPECT_EQ(TrimTrailingBlanks(""), "");
}

TEST(TextHelpers, FindTextPositions) {
  struct Case {
    std::string_view text, pattern;
    std::ptrdiff_t start;
    std::size_t expected;
  } cases[] = {
      {"a.cfg b", " ", 1, 6}, {"a.cfg", " ", 1, 0},  {"", "", 1, 0},    {"abc", "", 2, 2},
      {"abc", "", 4, 0},      {"abcabc", "bc", 3, 5}, {"abc", "bcd", 1, 0}, {"abc", "c", 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.text, c.pattern, c.start), c.expected) << c.text << " / " << c.pattern;
  }
}

TEST(TextHelpers, FindTextStartBelowOneRaisesFive) {
  try {
    FindText("abc", "b", 0);
    FAIL();
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.number, 5);
  }
}

TEST(TextHelpers, NumberTextHasLeadingBlankForNonNegative) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(75), " 75");
  EXPECT_EQ(NumberText(-32768), "-32768");
}

TEST(TextHelpers, ComparisonIsUnsignedBytewise) {
  EXPECT_LT(std::string("a"), std::string("ab"));
  EXPECT_LT(std::string("\x7f"), std::string("\x80"));
  EXPECT_NE(std::string("a"), std::string("A"));
}

}  // namespace
}  // namespace kestrion
