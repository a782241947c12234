#include <gtest/gtest.h>

#include "kcommand/command_line.h"

namespace kestrion::kcommand {
namespace {

TEST(KcommandLine, CopiesWithAndWithoutRedirection) {
  struct Case {
    std::string line;
    std::string source, target;
    std::optional<std::string> output;
  } cases[] = {
      {"/C copy C:\\SETS\\2.ANS C:\\X\\LOGO.ANS > nul", "C:\\SETS\\2.ANS", "C:\\X\\LOGO.ANS",
       "nul"},
      {"/c COPY a b", "a", "b", std::nullopt},
      {"/C Copy a b >nul", "a", "b", "nul"},
      {"/C copy a b>NUL.TXT", "a", "b", "NUL.TXT"},
      {">out.txt /C copy a b", "a", "b", "out.txt"},
      {"/C copy a > log b", "a", "b", "log"},
      {"  /C   copy\ta   b  ", "a", "b", std::nullopt},
      {"/C copy \"my file.txt\" \"C:\\a dir\\x\" > \"o u t\"", "my file.txt", "C:\\a dir\\x",
       "o u t"},
      {"/C copy ab\"c d\"e f", "abc de", "f", std::nullopt},
      {"/C copy \"a>b\" \"c+d\"", "a>b", "c+d", std::nullopt},
      // A "+" is part of a host name here, not a joining of files.
      {"/C copy C:\\A+B\\1.ANS C:\\NOW.ANS > nul", "C:\\A+B\\1.ANS", "C:\\NOW.ANS", "nul"},
      {"/C \"copy\" a b", "a", "b", std::nullopt},
  };
  for (const Case& c : cases) {
    CommandLine parsed = ParseCommandLine(c.line);
    EXPECT_EQ(parsed.error, "") << c.line;
    EXPECT_EQ(parsed.source, c.source) << c.line;
    EXPECT_EQ(parsed.target, c.target) << c.line;
    EXPECT_EQ(parsed.output, c.output) << c.line;
  }
}

TEST(KcommandLine, EverythingElseIsRefusedWithItsReason) {
  struct Case {
    std::string line;
    std::string error;
    std::optional<std::string> output;  // known when the redirection itself was readable
  } cases[] = {
      {"", "the command line must begin with /C", std::nullopt},
      {"copy a b", "the command line must begin with /C", std::nullopt},
      {"/K copy a b", "the command line must begin with /C", std::nullopt},
      {"/Ccopy a b", "the command line must begin with /C", std::nullopt},
      {"/C", "no command follows /C", std::nullopt},
      {"/C > nul", "no command follows /C", "nul"},
      {"/C del a > nul", "unknown command: del (only copy is supported)", "nul"},
      {"/C copy a", "copy takes exactly one source and one target", std::nullopt},
      {"/C copy a b c", "copy takes exactly one source and one target", std::nullopt},
      {"/C copy /B a b", "copy takes exactly one source and one target", std::nullopt},
      {"/C copy \"\" b", "copy is given an empty file name", std::nullopt},
      {"/C copy *.ANS b", "copy of several files (wildcards) is not supported", std::nullopt},
      {"/C copy a b? > nul", "copy of several files (wildcards) is not supported", "nul"},
      {"/C copy a b >> log", "appending with >> is not supported", std::nullopt},
      {"/C copy a b < in", "input redirection and pipes are not supported", std::nullopt},
      {"/C copy a b | more", "input redirection and pipes are not supported", std::nullopt},
      {"/C copy a b >", "> is not followed by a file name", std::nullopt},
      {"/C copy a b > \"\"", "> is not followed by a file name", std::nullopt},
      {"/C copy a b > > c", "> is not followed by a file name", std::nullopt},
      {"/C copy a b > *.txt", "the output file name holds a wildcard", std::nullopt},
      {"/C copy a b > x > y", "the output is redirected more than once", std::nullopt},
      {"/C copy \"a b", "a quoted word has no closing quote", std::nullopt},
      {std::string("/C copy a\0 b", 12), "the command line holds a NUL byte", std::nullopt},
      // Found by the fuzzer: a NUL inside quotes was taken into the name.
      {std::string("/C copy \"a\0\" b", 14), "the command line holds a NUL byte", std::nullopt},
  };
  for (const Case& c : cases) {
    CommandLine parsed = ParseCommandLine(c.line);
    EXPECT_FALSE(parsed.ok()) << c.line;
    EXPECT_EQ(parsed.error, c.error) << c.line;
    EXPECT_EQ(parsed.output, c.output) << c.line;
  }
}

TEST(KcommandLine, ArgumentsJoinedBySingleBlanks) {
  EXPECT_EQ(JoinArguments({}), "");
  EXPECT_EQ(JoinArguments({"/C", "copy a", "", "b"}), "/C copy a  b");
}

}  // namespace
}  // namespace kestrion::kcommand
