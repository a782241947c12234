// kcommand run as a program on real temporary directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "programs/program_runner.h"
#include "support/host_devices.h"
#include "support/posix_test_services.h"

namespace kestrion {
namespace {

using testing::ProgramResult;
using testing::ScratchDirectory;

const std::string kCopied = "        1 file(s) copied\r\n";
constexpr char kScreenLiteral[] = "\x1b[1;33mHi\r\n\x00\xff\x1a tail";
const std::string kScreenBytes(kScreenLiteral, sizeof kScreenLiteral - 1);

class KcommandTest : public ::testing::Test {
 protected:
  // kcommand with the command line split into arguments as a caller would.
  ProgramResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KCOMMAND_PROGRAM);
    return testing::RunProgram(arguments, {"KESTRION_DRIVE_C=" + dir.path()}, dir.path());
  }

  std::vector<std::string> Names() { return dir.DirectoryOrder(); }

  ScratchDirectory dir;
};

TEST_F(KcommandTest, CopiesTheBytesAndSaysSo) {
  dir.WriteFile("2.ans", kScreenBytes);
  ProgramResult run = Run({"/C", "copy", "2.ANS", "LOGO.ANS"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kCopied);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.ReadFile("LOGO.ANS"), kScreenBytes);

  struct stat source;
  struct stat copy;
  ASSERT_EQ(stat((dir / "2.ans").c_str(), &source), 0);
  ASSERT_EQ(stat((dir / "LOGO.ANS").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_mtim.tv_sec, source.st_mtim.tv_sec);
}

TEST_F(KcommandTest, RedirectionToNulSilencesItAndToAFileKeepsIt) {
  dir.WriteFile("2.ans", kScreenBytes);
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"/C", "copy", "C:\\2.ANS", "C:\\LOGO.ANS", ">", "nul"},
        std::vector<std::string>{"/c copy c:/2.ans c:/logo.ans >NUL"},
        std::vector<std::string>{"/C", "COPY", "2.ANS", "LOGO.ANS", ">", "C:\\nul.txt"}}) {
    ProgramResult run = Run(arguments);
    EXPECT_EQ(run.exit_code, 0) << arguments[0];
    EXPECT_EQ(run.out, "") << arguments[0];
    EXPECT_EQ(run.err, "") << arguments[0];
  }
  EXPECT_EQ(dir.ReadFile("LOGO.ANS"), kScreenBytes);

  ProgramResult run = Run({"/C", "copy", "2.ans", "missing.ans", ">", "Log.Txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(dir.ReadFile("Log.Txt"), kCopied);

  run = Run({"/C", "copy", "nothing.ans", "x.ans", ">", "LOG.TXT"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(dir.ReadFile("Log.Txt"), "File not found - \"nothing.ans\"\r\n");
  EXPECT_FALSE(dir.Exists("x.ans"));
}

TEST_F(KcommandTest, ReplacesATargetOfAnotherCaseInPlace) {
  dir.WriteFile("new.ans", "new screen");
  dir.WriteFile("Logo.Ans", "an old and longer screen");
  ProgramResult run = Run({"/C", "copy", "NEW.ANS", "C:\\LOGO.ANS", ">", "nul"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.ReadFile("Logo.Ans"), "new screen");
  EXPECT_EQ(Names().size(), 2u);
}

TEST_F(KcommandTest, DirectoryTargetReceivesTheSourceName) {
  dir.MakeDirectory("Sets");
  dir.MakeDirectory("Now");
  dir.WriteFile("Sets/2.Ans", "two");
  for (std::string target : {"C:\\NOW", "c:\\now\\"}) {
    ProgramResult run = Run({"/C", "copy", "C:\\SETS\\2.ANS", target});
    EXPECT_EQ(run.exit_code, 0) << target;
    EXPECT_EQ(run.out, kCopied) << target;
  }
  EXPECT_EQ(dir.DirectoryOrder("Now"), std::vector<std::string>{"2.Ans"});
  EXPECT_EQ(dir.ReadFile("Now/2.Ans"), "two");
}

TEST_F(KcommandTest, QuotedNamesMayHoldBlanks) {
  dir.MakeDirectory("a dir");
  dir.WriteFile("a dir/my screen", "quoted");
  ProgramResult run = Run({"/C", "copy", "\"a dir\\my screen\"", "\"the copy\""});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(dir.ReadFile("the copy"), "quoted");
}

TEST_F(KcommandTest, NeverCopiesAFileOntoItself) {
  dir.WriteFile("Same.Ans", "keep me");
  dir.MakeDirectory("sub");
  dir.WriteFile("sub/x.ans", "keep me too");
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"/C", "copy", "same.ans", "SAME.ANS"},
        std::vector<std::string>{"/C", "copy", "Same.Ans", "C:\\"},
        std::vector<std::string>{"/C", "copy", "sub\\x.ans", "C:\\SUB"}}) {
    ProgramResult run = Run(arguments);
    EXPECT_EQ(run.exit_code, 1) << arguments[2] << " " << arguments[3];
    EXPECT_EQ(run.out, "File cannot be copied onto itself\r\n") << arguments[2];
  }
  EXPECT_EQ(dir.ReadFile("Same.Ans"), "keep me");
  EXPECT_EQ(dir.ReadFile("sub/x.ans"), "keep me too");
}

TEST_F(KcommandTest, ReadOnlyTargetIsRefusedAndKept) {
  dir.WriteFile("new.ans", "new");
  dir.WriteFile("bits.ans", "old");
  chmod((dir / "bits.ans").c_str(), 0444);
  dir.WriteFile("attr.ans", "old");
  dir.SetDosAttributes("attr.ans", 0x21);
  for (std::string target : {"BITS.ANS", "ATTR.ANS"}) {
    ProgramResult run = Run({"/C", "copy", "new.ans", target});
    EXPECT_EQ(run.exit_code, 1) << target;
    EXPECT_EQ(run.out, "Access denied - \"" + target + "\" is read-only\r\n");
  }
  EXPECT_EQ(dir.ReadFile("bits.ans"), "old");
  EXPECT_EQ(dir.ReadFile("attr.ans"), "old");
}

TEST_F(KcommandTest, HiddenOrSystemTargetIsRefusedAndKept) {
  dir.WriteFile("new.ans", "new");
  for (unsigned bits : {0x2u, 0x4u, 0x6u}) {
    dir.WriteFile("kept.ans", "old");
    dir.SetDosAttributes("kept.ans", bits);
    ProgramResult run = Run({"/C", "copy", "new.ans", "KEPT.ANS"});
    EXPECT_EQ(run.exit_code, 1) << bits;
    EXPECT_EQ(run.out, "Access denied - \"KEPT.ANS\" is hidden or system\r\n") << bits;
    EXPECT_EQ(dir.ReadFile("kept.ans"), "old") << bits;
  }
}

// DOS has no links: a link is never copied from, written through or replaced,
// whether it leads to a file or to a directory.
TEST_F(KcommandTest, SymbolicLinksAreNoFilesOfItsOwn) {
  dir.WriteFile("secret", "not a screen");
  dir.MakeDirectory("elsewhere");
  dir.WriteFile("2.ans", "screen");
  dir.WriteFile("old.ans", "old");
  ASSERT_EQ(symlink("secret", (dir / "LINK.ANS").c_str()), 0);
  ASSERT_EQ(symlink("old.ans", (dir / "NOW.ANS").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere", (dir / "NOW.ASC").c_str()), 0);
  struct Case {
    std::string source, target, message;
  } cases[] = {
      {"LINK.ANS", "NEW.ANS", "Access denied - \"LINK.ANS\" is a symbolic link"},
      {"2.ANS", "NOW.ANS", "Access denied - \"NOW.ANS\" is a symbolic link"},
      {"2.ANS", "NOW.ASC", "Access denied - \"NOW.ASC\" is a symbolic link"},
  };
  for (const Case& c : cases) {
    ProgramResult run = Run({"/C", "copy", c.source, c.target});
    EXPECT_EQ(run.exit_code, 1) << c.source << " " << c.target;
    EXPECT_EQ(run.out, c.message + "\r\n");
  }
  EXPECT_EQ(dir.ReadFile("old.ans"), "old");
  EXPECT_EQ(dir.DirectoryOrder("elsewhere"), std::vector<std::string>{});
  EXPECT_FALSE(dir.Exists("NEW.ANS"));
}

// A FIFO or a device is never copied from, so nothing can make a copy wait or
// run on for ever; a FIFO as the target is refused as well.
TEST_F(KcommandTest, NeitherAFifoNorADeviceIsCopied) {
  ASSERT_EQ(mkfifo((dir / "PIPE.ANS").c_str(), 0666), 0);
  dir.WriteFile("A.ANS", "a");
  struct Case {
    std::string source, target, message;
  } cases[] = {
      {"PIPE.ANS", "T.ANS", "Only single files can be copied - \"PIPE.ANS\" is not one"},
      {"/dev/zero", "T.ANS", "Only single files can be copied - \"/dev/zero\" is not one"},
      {"A.ANS", "PIPE.ANS", "Access denied - \"PIPE.ANS\""},
  };
  for (const Case& c : cases) {
    ProgramResult run = Run({"/C", "copy", c.source, c.target});
    EXPECT_EQ(run.exit_code, 1) << c.source << " " << c.target;
    EXPECT_EQ(run.out, c.message + "\r\n");
  }
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.ANS", "PIPE.ANS"}));
}

// Output to the copy's own source or target, or to a link or a FIFO, is refused
// before anything is opened: the files stay as they were.
TEST_F(KcommandTest, RedirectionThatWouldHarmIsRefused) {
  dir.WriteFile("A.ANS", "source");
  dir.WriteFile("B.ANS", "target");
  dir.WriteFile("keep", "keep");
  ASSERT_EQ(symlink("keep", (dir / "LINK.TXT").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "FIFO.TXT").c_str(), 0644), 0);
  struct Case {
    std::string output, message;
  } cases[] = {
      {"a.ans", "kcommand: The output cannot go to the file being copied - \"a.ans\""},
      {"C:\\B.ANS", "kcommand: The output cannot go to the file being copied - \"C:\\B.ANS\""},
      {"LINK.TXT", "kcommand: Access denied - \"LINK.TXT\""},
      {"FIFO.TXT", "kcommand: Access denied - \"FIFO.TXT\""},
  };
  for (const Case& c : cases) {
    ProgramResult run = Run({"/C", "copy", "A.ANS", "B.ANS", ">", c.output});
    EXPECT_EQ(run.exit_code, 1) << c.output;
    EXPECT_EQ(run.out, c.message + "\r\n");
    EXPECT_EQ(dir.ReadFile("A.ANS"), "source") << c.output;
    EXPECT_EQ(dir.ReadFile("B.ANS"), "target") << c.output;
  }
  EXPECT_EQ(dir.ReadFile("keep"), "keep");
  // Also on a line refused for its number of names.
  for (std::vector<std::string> names : {std::vector<std::string>{"A.ANS"},
                                         {"A.ANS", "B.ANS", "C.ANS"}}) {
    std::vector<std::string> arguments = {"/C", "copy"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    arguments.insert(arguments.end(), {">", "a.ans"});
    ProgramResult refused = Run(arguments);
    EXPECT_EQ(refused.exit_code, 1) << names.size();
    EXPECT_EQ(refused.out,
              "kcommand: The output cannot go to the file being copied - \"a.ans\"\r\n");
    EXPECT_EQ(dir.ReadFile("A.ANS"), "source") << names.size();
  }
  // A target not made yet is the same file as an output of that name.
  ProgramResult run = Run({"/C", "copy", "A.ANS", "NEW.ANS", ">", "new.ans"});
  EXPECT_EQ(run.out, "kcommand: The output cannot go to the file being copied - \"new.ans\"\r\n");
  EXPECT_FALSE(dir.Exists("NEW.ANS"));
  EXPECT_FALSE(dir.Exists("new.ans"));
}

// Killed at any write of the copy, kcommand leaves neither a partial target nor
// a file of its own behind.
TEST_F(KcommandTest, AKilledCopyLeavesNothing) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/strace";
  dir.WriteFile("BIG.ANS", std::string(300 * 1024, 'x'));
  for (int nth = 1; nth <= 3; ++nth) {
    ProgramResult run = testing::RunProgram(
        {"/usr/bin/strace", "-o", "/dev/null", "-e", "trace=write", "-e",
         "inject=write:signal=KILL:when=" + std::to_string(nth), KCOMMAND_PROGRAM, "/C", "copy",
         "BIG.ANS", "NOW.ANS"},
        {"KESTRION_DRIVE_C=" + dir.path(), "ASAN_OPTIONS=detect_leaks=0"}, dir.path());
    EXPECT_EQ(run.exit_code, 128 + 9) << nth;
    EXPECT_EQ(Names(), std::vector<std::string>{"BIG.ANS"}) << "killed at write " << nth;
  }
}

TEST_F(KcommandTest, CopyTakesTheSourcesPermissionsOrKeepsTheReplacedOnes) {
  dir.WriteFile("open.ans", "o");
  chmod((dir / "open.ans").c_str(), 0666);
  mode_t saved = umask(022);
  EXPECT_EQ(Run({"/C", "copy", "open.ans", "masked.ans"}).exit_code, 0);
  umask(saved);
  struct stat masked;
  ASSERT_EQ(stat((dir / "masked.ans").c_str(), &masked), 0);
  EXPECT_EQ(masked.st_mode & 0777, 0644u) << "the source's, masked by the umask";

  dir.WriteFile("private.ans", "p");
  chmod((dir / "private.ans").c_str(), 0600);
  dir.WriteFile("shared.ans", "old");
  chmod((dir / "shared.ans").c_str(), 0664);
  EXPECT_EQ(Run({"/C", "copy", "private.ans", "new.ans"}).exit_code, 0);
  EXPECT_EQ(Run({"/C", "copy", "private.ans", "shared.ans"}).exit_code, 0);
  struct stat info;
  ASSERT_EQ(stat((dir / "new.ans").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "never readable by more than the source";
  ASSERT_EQ(stat((dir / "shared.ans").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0664u);
  EXPECT_EQ(dir.ReadFile("shared.ans"), "p");
}

TEST_F(KcommandTest, DeviceNamesMayEndInAColon) {
  dir.WriteFile("a.ans", "a");
  ProgramResult run = Run({"/C", "copy", "a.ans", "b.ans", ">", "NUL:"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.ans", "b.ans"}));
}

TEST_F(KcommandTest, FailuresLeaveNoTargetBehind) {
  dir.WriteFile("hidden.ans", "h");
  dir.SetDosAttributes("hidden.ans", 0x2);
  dir.MakeDirectory("adir");
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{"/C", "copy", "gone.ans", "t.ans"}, "File not found - \"gone.ans\"\r\n"},
      {{"/C", "copy", "hidden.ans", "t.ans"}, "File not found - \"hidden.ans\"\r\n"},
      {{"/C", "copy", "C:\\NODIR\\A.ANS", "t.ans"}, "Path not found - \"C:\\NODIR\\A.ANS\"\r\n"},
      {{"/C", "copy", "Q:\\A.ANS", "t.ans"}, "Invalid drive - \"Q:\\A.ANS\"\r\n"},
      {{"/C", "copy", "adir", "t.ans"},
       "Only single files can be copied - \"adir\" is not one\r\n"},
      {{"/C", "copy", "NUL", "t.ans"}, "Copying from a device is not supported - \"NUL\"\r\n"},
      {{"/C", "del", "t.ans"}, "kcommand: unknown command: del (only copy is supported)\r\n"},
      {{"copy", "hidden.ans", "t.ans"}, "kcommand: the command line must begin with /C\r\n"},
      {{"/C", "copy", "hidden.ans", "t.ans", ">", "C:\\NODIR\\LOG"},
       "kcommand: Path not found - \"C:\\NODIR\\LOG\"\r\n"},
  };
  for (const Case& c : cases) {
    ProgramResult run = Run(c.arguments);
    EXPECT_EQ(run.exit_code, 1) << c.output;
    EXPECT_EQ(run.out, c.output);
    EXPECT_EQ(run.err, "");
  }
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"adir", "hidden.ans"}));
}

TEST_F(KcommandTest, TargetInAMissingDirectoryFails) {
  dir.WriteFile("a.ans", "a");
  ProgramResult run = Run({"/C", "copy", "a.ans", "C:\\NODIR\\B.ANS", ">", "nul"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Names(), std::vector<std::string>{"a.ans"});
}

TEST_F(KcommandTest, CopyToTheNullDevice) {
  dir.WriteFile("a.ans", "a");
  ProgramResult run = Run({"/C", "copy", "a.ans", "nul"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kCopied);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.ans"});
}

TEST(KcommandDiskTest, FullDiskLeavesTheOldTargetAndNoPartialFile) {
  testing::SmallDisk disk("size=64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  ScratchDirectory source_dir;
  source_dir.WriteFile("big.ans", std::string(256 * 1024, 'b'));
  disk.directory().WriteFile("LOGO.ANS", "old screen");
  ProgramResult run =
      testing::RunProgram({KCOMMAND_PROGRAM, "/C", "copy", source_dir / "big.ans", "D:\\LOGO.ANS"},
                          {"KESTRION_DRIVE_D=" + disk.path()}, source_dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "Insufficient disk space\r\n");
  EXPECT_EQ(disk.directory().DirectoryOrder(), std::vector<std::string>{"LOGO.ANS"});
  EXPECT_EQ(disk.directory().ReadFile("LOGO.ANS"), "old screen");
}

}  // namespace
}  // namespace kestrion
