// Bytes and UTF-16, and the command tail taken from a command line.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "system/win32/win32_console.h"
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
  EXPECT_EQ(WideFromCodePage("\xC4\x80.ANS"), std::wstring(L"\x00C4\x20AC.ANS"));
  // A character that the code page cannot hold has no bytes, and no look-alike
  // stands in for it.
  EXPECT_EQ(CodePageFromWide(L"\x4E00.ANS"), std::nullopt);
  EXPECT_EQ(CodePageFromWide(L"\xFF02" L"A"), std::nullopt) << "fullwidth quotation mark";
  EXPECT_EQ(CodePageFromWide(L"\x00C4\x20AC.ANS"), std::string("\xC4\x80.ANS"));
}

// The program's own text is UTF-8: every character Windows can name has its
// bytes, and bytes that are no UTF-8 name nothing.
TEST(ProgramText, Utf8BothWays) {
  struct Case {
    std::string bytes;
    std::optional<std::wstring> wide;
  } cases[] = {
      {"C:\\NA\\\xC3\xA9" "crans", L"C:\\NA\\\x00E9" L"crans"},
      {"\xE4\xB8\x80.ANS", L"\x4E00.ANS"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      {"C:\\NA\\\xE9" "crans", std::nullopt},  // the code page's byte, no UTF-8
      {"\xC0\xAF", std::nullopt},                // an overlong "/"
      {"\xED\xA0\x80", std::nullopt},           // a surrogate on its own
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideFromBytes(c.bytes), c.wide) << c.bytes;
    if (c.wide) {
      EXPECT_EQ(BytesFromWide(*c.wide), c.bytes) << c.bytes;
    }
  }
  EXPECT_EQ(BytesFromWide(L"\xD800" L"A"), std::nullopt);
  EXPECT_EQ(BytesFromWideOrQuestionMarks(L"\xD800" L"A"), "?A");
  EXPECT_EQ(BytesFromWideOrQuestionMarks(L"\xFF02" L"A"), "\xEF\xBC\x82" "A");
}

TEST(TextForms, TheFirstBytesTellTheMarks) {
  struct Case {
    std::string start;
    TextForm form;
  } cases[] = {
      {std::string("\xFF\xFE" "C\0", 4), TextForm::kUtf16},
      {std::string("\xFE\xFF\0C", 4), TextForm::kUtf16},
      {"\xFF\xFE", TextForm::kUtf16},
      {"\xEF\xBB\xBF" "C", TextForm::kUtf8WithMark},
      {"\xEF\xBB\xBF", TextForm::kUtf8WithMark},
      {"\xEF\xBB", TextForm::kCodePage},
      {"C:\\N", TextForm::kCodePage},
      {"\xFF", TextForm::kCodePage},
      {"", TextForm::kCodePage},
  };
  for (const Case& c : cases) EXPECT_EQ(TextFormOfStart(c.start), c.form) << c.start;
}

TEST(TextForms, LinesWithoutAMarkAreUtf8OnlyWhenValidAndNotPlainAscii) {
  struct Case {
    std::vector<std::string> lines;
    TextForm form;
  } cases[] = {
      {{"C:\\NOW", "C:\\SETS\\", "1"}, TextForm::kCodePage},
      {{"", "", ""}, TextForm::kCodePage},
      {{"C:\\NOW", "C:\\NA\\\xC3\xA9" "crans", "1"}, TextForm::kUtf8},
      {{"\xE4\xB8\x80", "", ""}, TextForm::kUtf8},
      {{"C:\\NOW", "C:\\NA\\\xE9" "crans", "1"}, TextForm::kCodePage},
      // One line of the code page makes the whole file the code page's.
      {{"C:\\\xC3\xA9", "C:\\\xE9", "1"}, TextForm::kCodePage},
      {{std::string("A\0B", 3), "\xC3\xA9", "1"}, TextForm::kUtf8},
  };
  for (const Case& c : cases) EXPECT_EQ(TextFormOfUnmarkedLines(c.lines), c.form) << c.lines[1];
}

// UTF-8 lines stay exactly as they are, whatever their bytes; lines of the code
// page become UTF-8 and go back to the very bytes they were.
TEST(TextForms, LinesAndTextsBothWays) {
  for (TextForm form : {TextForm::kUtf8, TextForm::kUtf8WithMark, TextForm::kAsRead}) {
    for (std::string line : {"C:\\NA\\\xC3\xA9" "crans", "\xE9\xFF", ""}) {
      EXPECT_EQ(TextOfFileLine(form, line), line);
      EXPECT_EQ(FileLineOfText(form, line), line);
    }
  }
  EXPECT_EQ(TextOfFileLine(TextForm::kCodePage, "C:\\SETS\\"), "C:\\SETS\\");
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are those of the Western code page";
  EXPECT_EQ(TextOfFileLine(TextForm::kCodePage, "C:\\NA\\\xE9" "crans"),
            "C:\\NA\\\xC3\xA9" "crans");
  EXPECT_EQ(FileLineOfText(TextForm::kCodePage, "C:\\NA\\\xC3\xA9" "crans"),
            "C:\\NA\\\xE9" "crans");
  EXPECT_EQ(FileLineOfText(TextForm::kCodePage, "\xE4\xB8\x80"), std::nullopt);
  // Every byte of the code page that reads as a character is written back as itself.
  std::string undefined;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string line(1, static_cast<char>(byte));
    std::optional<std::string> text = TextOfFileLine(TextForm::kCodePage, line);
    if (!text) {
      undefined += line;
      continue;
    }
    EXPECT_EQ(FileLineOfText(TextForm::kCodePage, *text), line) << byte;
  }
  EXPECT_EQ(undefined, "") << "bytes the code page does not read";
}

// A diagnostic for a log: the code page's bytes where it has the character.
TEST(TextForms, DiagnosticsForALogInTheCodePage) {
  // A device that shows the console's code page (437 here) gets that one's bytes.
  EXPECT_EQ(CodePageOrEscapes("C:\\\xC3\xA9" "crans \xE2\x82\xAC", 437),
            "C:\\\x82" "crans \\xE2\\x82\\xAC");
  if (GetACP() != 1252) GTEST_SKIP() << "the cases are those of the Western code page";
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"kestrn: C:\\SETS\\ (error 76)", "kestrn: C:\\SETS\\ (error 76)"},
      {"C:\\NA\\\xC3\xA9" "crans\\", "C:\\NA\\\xE9" "crans\\"},
      {"\xE2\x82\xAC", "\x80"},
      {"A\xE4\xB8\x80" "B", "A\\xE4\\xB8\\x80B"},
      {"\xF0\x9F\x98\x80", "\\xF0\\x9F\\x98\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(CodePageOrEscapes(c.text), c.shown) << c.text;
}

// On a console a line reads as its characters, whatever the console's code
// page; the characters are read back from the console's own cells.
TEST(ConsoleText, ALineOnAConsoleShowsItsCharacters) {
  // A console of the test's own where it has none (Wine gives one without a window).
  bool own_console = false;
  if (!HasConsole()) {
    FreeConsole();
    own_console = AllocConsole() != 0;
  }
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
    if (own_console) FreeConsole();
    GTEST_SKIP() << "no console can be had here (Wine without a window gives none)";
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &info));
  COORD start{0, info.dwCursorPosition.Y};
  if (info.dwCursorPosition.X != 0) WriteTextLine(console, "");
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &info));
  start = {0, info.dwCursorPosition.Y};

  WriteTextLine(console, "kestrn: C:\\NA\\\xC3\xA9" "crans\\ \xE4\xB8\x80 (error 76)");

  const std::wstring expected = L"kestrn: C:\\NA\\\x00E9" L"crans\\ \x4E00 (error 76)";
  std::wstring cells(expected.size(), L' ');
  DWORD read = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(console, cells.data(), static_cast<DWORD>(cells.size()),
                                          start, &read));
  EXPECT_EQ(cells.substr(0, read), expected);
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &info));
  EXPECT_EQ(info.dwCursorPosition.X, 0) << "the line's end follows it";
  CloseHandle(console);
  if (own_console) FreeConsole();
}

}  // namespace
}  // namespace kestrion
