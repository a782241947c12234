// Bytes and UTF-16, and the command tail taken from a command line.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "system/win32/win32_text.h"

namespace kestrion {
namespace {

TEST(CommandTailOf, TheTextAfterTheProgramsName) {
  struct Case {
    std::wstring line;
    std::wstring tail;
  } cases[] = {
      {L"kestrn.exe KESTRN.CFG", L" KESTRN.CFG"},
      {L"kestrn.exe    KESTRN.CFG  ", L"    KESTRN.CFG  "},
      {L"\"C:\\Program Files\\Kestrion\\kestrn.exe\" a b", L" a b"},
      {L"\"kestrn.exe\"KESTRN.CFG", L"KESTRN.CFG"},
      {L"kestrn.exe\tKESTRN.CFG", L"\tKESTRN.CFG"},
      {L"kestrn.exe \"quoted name\"", L" \"quoted name\""},
      {L"kestrn.exe", L""},
      {L"\"kestrn.exe", L""},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandTailOf(c.line), c.tail);
}

TEST(ArgumentsOf, BlanksPartThemOutsideDoubleQuotes) {
  struct Case {
    std::wstring tail;
    std::vector<std::wstring> arguments;
  } cases[] = {
      {L"", {}},
      {L"    ", {}},
      {L" KESTRN.CFG", {L"KESTRN.CFG"}},
      {L"  a.cfg   b  ", {L"a.cfg", L"b"}},
      {L" \"C:\\My BBS\\K.CFG\"", {L"C:\\My BBS\\K.CFG"}},
      {L" C:\\\"My BBS\"\\K.CFG x", {L"C:\\My BBS\\K.CFG", L"x"}},
      {L" \"  padded  \"", {L"  padded  "}},
      {L" \"\" \"\"", {L"", L""}},
      {L" \"no end", {L"no end"}},
      {L" a\tb", {L"a\tb"}},
      {L"\t\"two words\"", {L"\ttwo words"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ArgumentsOf(c.tail), c.arguments) << c.tail.size();
}

TEST(CodePageText, ExactOrNothing) {
  EXPECT_EQ(WideFromBytes("C:\\SETS\\2.ANS"), std::wstring(L"C:\\SETS\\2.ANS"));
  EXPECT_EQ(BytesFromWide(L"C:\\SETS\\2.ANS"), std::string("C:\\SETS\\2.ANS"));
  EXPECT_EQ(WideFromBytes(""), std::wstring());
  // A NUL would end the name early on Windows.
  EXPECT_EQ(WideFromBytes(std::string("A.CFG\0B", 7)), std::nullopt);
}

TEST(CodePageText, TheAnsiCodePageWithoutLookAlikes) {
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are those of the Western code page";
  EXPECT_EQ(WideFromBytes("\xC4\x80.ANS"), std::wstring(L"\x00C4\x20AC.ANS"));
  // A character that the code page cannot hold has no bytes, and no look-alike
  // stands in for it.
  EXPECT_EQ(BytesFromWide(L"\x4E00.ANS"), std::nullopt);
  EXPECT_EQ(BytesFromWideOrQuestionMarks(L"\x4E00.ANS"), "?.ANS");
  EXPECT_EQ(BytesFromWideOrQuestionMarks(L"\xFF02" L"A"), "?A") << "fullwidth quotation mark";
}

}  // namespace
}  // namespace kestrion
