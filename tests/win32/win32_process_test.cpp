// The command tail, the environment, running the interpreter, console output
// and the display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shared/interpreter_tables.h"
#include "support/win32_fixture.h"
#include "system/win32/win32_console.h"

namespace kestrion::testing {
namespace {

// Checks how the services read the program's command line and environment, run other programs and
// write to the console. Command lines are handed to MakeServices as text, while the children are
// real runs of the interpreter that COMSPEC names. Execute reports whether a child could be
// started and run; how the child ended is asked for afterwards, and the answer stands until
// another child has run. What is written is read back through StandardOutput and StandardError.
class Win32ProcessTest : public Win32Fixture {
 protected:
  // An unset COMSPEC gives an empty string, since a std::string cannot be made from a null
  // pointer.
  static std::string Interpreter() {
    const char* comspec = std::getenv("COMSPEC");
    return comspec ? comspec : "";
  }
};

TEST_F(Win32ProcessTest, CommandTailIsTheRawTextAfterTheName) {
  struct Case {
    std::wstring line;
    std::string tail;
  } cases[] = {
      {L"\"C:\\Kestrion\\kestrn.exe\"   KESTRN.CFG  ", "   KESTRN.CFG  "},
      {L"kestrn a b", " a b"},
      {L"kestrn \"a b\"", " \"a b\""},
      {L"kestrn", ""},
  };
  // Nothing is trimmed or unquoted: the tail of "kestrn a b" begins with the blank after the name.
  for (const Case& c : cases) EXPECT_EQ(MakeServices(c.line)->GetCommandTail(), c.tail);
}

TEST_F(Win32ProcessTest, CommandArgumentsByDoubleQuotes) {
  struct Case {
    std::wstring line;
    // Quotes hold an argument together and are taken off. Without them the blank splits the path
    // into C:\My and BBS\K.CFG.
    std::vector<std::string> arguments;
  } cases[] = {
      {L"\"C:\\Kestrion\\kestrn.exe\"   KESTRN.CFG  ", {"KESTRN.CFG"}},
      {L"kestrn \"C:\\My BBS\\K.CFG\"", {"C:\\My BBS\\K.CFG"}},
      {L"kestrn C:\\My BBS\\K.CFG", {"C:\\My", "BBS\\K.CFG"}},
      {L"kestrn", {}},
  };
  for (const Case& c : cases) {
    std::optional<std::vector<std::string>> arguments = MakeServices(c.line)->GetCommandArguments();
    // A line without arguments still gives a value, an empty vector, which is a different answer
    // from no value at all.
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(*arguments, c.arguments);
  }
}

TEST_F(Win32ProcessTest, EnvironmentNamesInCapitals) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"KestrionProbe", L"Mixed Case Value"));
  std::vector<std::string> environment = dos->GetEnvironment();
  // Taken away as soon as the copy is made, so that the variable is not left to later tests or
  // their children.
  SetEnvironmentVariableW(L"KestrionProbe", nullptr);
  EXPECT_EQ(std::count(environment.begin(), environment.end(), "KESTRIONPROBE=Mixed Case Value"),
            1);
  EXPECT_EQ(std::count(environment.begin(), environment.end(), "COMSPEC=" + Interpreter()), 1)
      << "the name Windows writes as ComSpec";
  for (const std::string& entry : environment) {
    EXPECT_NE(entry.front(), '=') << "the current directories of the drives are no variables";
  }
}

// cmd.exe is the interpreter here, and its table is the back end's answer.
TEST_F(Win32ProcessTest, TheInterpreterTableIsCmdExes) {
  EXPECT_EQ(TableText(dos->GetInterpreterSyntax()), kCmdExeTable);
}

TEST_F(Win32ProcessTest, ExecuteRunsTheInterpreterAndWaitsForIt) {
  disk.MakeDirectory("SETS");
  disk.MakeDirectory("MY SHOW");
  disk.WriteFile("SETS/1.ANS", "one\r\n\x1a");
  // The target's quotes must reach cmd.exe as they stand, because the directory's name has a blank
  // in it.
  std::string command = "/C copy " + PathOf("SETS/1.ANS") + " \"" + PathOf("MY SHOW/NOW.ANS") +
                        "\" > nul";
  EXPECT_FALSE(dos->Execute(Interpreter(), command).failed);
  // The file can be read at once because Execute returns only after the child has ended.
  EXPECT_EQ(disk.ReadFile("MY SHOW/NOW.ANS"), "one\r\n\x1a");
  EXPECT_EQ(StandardOutput(), "") << "the copy's message went to nul";

  // Its output is the program's own standard output.
  EXPECT_FALSE(dos->Execute(Interpreter(), "/C echo copied").failed);
  EXPECT_EQ(StandardOutput(), "copied\r\n");
}

TEST_F(Win32ProcessTest, TheChildsReturnCodeIsZeroOnlyWhenItEndedWithZero) {
  EXPECT_EQ(dos->GetChildReturnCode(), 0u) << "before any child";
  struct Case {
    std::string tail;
    // The high byte tells how the child ended, 0 by itself and 1 stopped, and the low byte is its
    // code. So 255 still fits as 0x00FF, while 256 becomes 0x01FF.
    std::uint16_t code;
  } cases[] = {
      {"/C exit 3", 0x0003},
      {"/C exit 0", 0x0000},
      {"/C exit 255", 0x00FF},
      // Codes that do not fit a byte count as a child that was stopped, and
      // never come out as 0 (256 would in its low byte).
      {"/C exit 256", 0x01FF},
      {"/C exit -1073741510", 0x01FF},  // the status of a child ended by Ctrl+C
      {"/C copy " + PathOf("MISSING.ANS") + " " + PathOf("NOW.ANS") + " > nul", 0x0001},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(dos->Execute(Interpreter(), c.tail).failed) << c.tail;
    EXPECT_EQ(dos->GetChildReturnCode(), c.code) << c.tail;
  }
  // A program that could not be started leaves the code of the last one that ran.
  EXPECT_TRUE(dos->Execute(PathOf("NOPROG.EXE"), "/C exit 0").failed);
  // This is the 1 of the failed copy, the last case above, so a case added after that one would
  // change the number expected here.
  EXPECT_EQ(dos->GetChildReturnCode(), 0x0001);
  // The exit code whole, for the diagnostic.
  struct Whole {
    std::string tail;
    // The full 32 bits, unsigned: -1073741510 is 4294967296 - 1073741510 = 3221225786, or
    // 0xC000013A.
    std::uint32_t exit_code;
  } wholes[] = {{"/C exit 3", 3}, {"/C exit 300", 300}, {"/C exit -1073741510", 0xC000013A}};
  for (const Whole& w : wholes) {
    ASSERT_FALSE(dos->Execute(Interpreter(), w.tail).failed) << w.tail;
    EXPECT_EQ(dos->GetChildExitCode(), std::optional<std::uint32_t>(w.exit_code)) << w.tail;
  }
}

TEST_F(Win32ProcessTest, ExecuteFailures) {
  disk.MakeDirectory("DIR");
  disk.WriteFile("TEXT.TXT", "not a program");
  struct Case {
    std::string program;
    std::string tail;
    DosErrorCode code;
  } cases[] = {
      {PathOf("NOPROG.EXE"), "/C rem", 0x02},
      {PathOf("NODIR/PROG.EXE"), "/C rem", 0x03},
      {PathOf("DIR"), "/C rem", 0x05},
      {PathOf("TEXT.TXT"), "/C rem", 0x0B},
      {Interpreter(), std::string("/C rem\0& echo x", 15), 0x01},
  };
  // The last tail is given with its length of 15 because of its zero byte. Without the length it
  // would end at "/C rem", which is a valid command.
  for (const Case& c : cases) {
    DosStatus status = dos->Execute(c.program, c.tail);
    EXPECT_TRUE(status.failed) << c.program;
    EXPECT_EQ(status.code, c.code) << c.program;
  }
  // Had the text behind the zero byte been run, its x would show here.
  EXPECT_EQ(StandardOutput(), "");
}

TEST_F(Win32ProcessTest, ConsoleBytesGoToStandardOutputAsTheyAre) {
  dos->WriteString("No DOS 2.0+");
  for (std::uint8_t byte : {0x0D, 0x0A, 0x00, 0x1A, 0xFF}) dos->WriteCharacter(byte);
  // Eleven characters of text and five single bytes make 16. The length is needed because the
  // literal holds a zero byte.
  EXPECT_EQ(StandardOutput(), std::string("No DOS 2.0+\r\n\0\x1a\xff", 16));
  EXPECT_EQ(StandardError(), "");
}

TEST_F(Win32ProcessTest, ConsoleOutputToAClosedPipeIsLost) {
  HANDLE read, write;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  // With the reading end closed, writes to the pipe fail. The test passes when both calls below
  // simply return.
  CloseHandle(read);
  Win32HostSetup setup;
  setup.command_line = L"kestrn";
  setup.standard_output = write;
  setup.standard_error = write;
  std::unique_ptr<DosServices> services = MakeWin32DosServices(std::move(setup));
  services->WriteCharacter('x');
  services->WriteDisplay("Error 61 at pgm-ctr: 1");
  // The services object still exists here, so nothing may be written through it from now on.
  CloseHandle(write);
}

TEST_F(Win32ProcessTest, WithoutAConsoleTheDisplayIsStandardError) {
  if (HasConsole()) GTEST_SKIP() << "runs with a console";
  dos->WriteDisplay("Error 244 at pgm-ctr: 416");
  EXPECT_EQ(StandardError(), "Error 244 at pgm-ctr: 416\r\n") << "on a line of its own";
  EXPECT_EQ(StandardOutput(), "");
}

TEST_F(Win32ProcessTest, VersionAndMemory) {
  EXPECT_GE(dos->GetVersion().major, 3) << "extended error codes";
  EXPECT_GE(dos->LargestMemoryBlock(), 5305u);
  EXPECT_EQ(dos->ClaimTextMemory(32750), MemoryAnswer::kGranted);
}

}  // namespace
}  // namespace kestrion::testing
