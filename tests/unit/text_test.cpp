#include "run/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/simulated_dos.h"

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

// A text kept from one file to the next: each join gives exactly its parts, and
// the text space is claimed (for the whole new size) only when the text grows
// past the room it has.
TEST(TextHelpers, SetTextClaimsOnlyWhenItsBufferGrows) {
  struct Step {
    std::initializer_list<std::string_view> parts;
    std::string text;
    std::vector<std::string> claims;  // the ClaimTextMemory calls this join made
  };
  const std::string kLong(40, 'l');
  const std::string kLonger(70, 'm');
  const Step steps[] = {
      {{"C:\\NOW\\", "S.000"}, "C:\\NOW\\S.000", {}},  // within a new text's own room
      {{kLong, ".000"}, kLong + ".000", {"ClaimTextMemory 44"}},
      {{"C:\\", "S.1"}, "C:\\S.1", {}},
      {{kLong, ".0"}, kLong + ".0", {}},  // room enough from before
      {{"", kLonger, ""}, kLonger, {"ClaimTextMemory 70"}},
      {{}, "", {}},
  };
  SimulatedDos dos;
  std::string buffer;
  for (const Step& step : steps) {
    std::size_t before = dos.Calls().size();
    SetText(dos, ProgramPlace{1}, buffer, step.parts);
    EXPECT_EQ(buffer, step.text);
    std::vector<std::string> claims;
    for (std::size_t i = before; i < dos.Calls().size(); ++i) {
      claims.push_back(dos.Calls()[i].Describe());
    }
    EXPECT_EQ(claims, step.claims) << step.text;
  }
}

// What a join that cannot be made raises, with the buffer's room unchanged:
// 15 beyond the longest text (before any claim), 14 when the text space has
// no room for the growth.
TEST(TextHelpers, SetTextRefusesWhatAJoinRefuses) {
  SimulatedDos dos;
  std::string buffer;
  const std::string half(kTextLimit / 2 + 1, 'h');
  try {
    SetText(dos, ProgramPlace{1}, buffer, {half, half});
    FAIL();
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.number, 15);
  }
  EXPECT_TRUE(dos.Calls().empty());
  dos.PlanFault(DosService::kClaimTextMemory, 1, DosFault::NoRoom());
  try {
    SetText(dos, ProgramPlace{1}, buffer, {half});
    FAIL();
  } catch (const RaisedError& e) {
    EXPECT_EQ(e.number, 14);
  }
  EXPECT_EQ(buffer, "");
  EXPECT_LT(buffer.capacity(), half.size());
}

}  // namespace
}  // namespace kestrion
