// Whole runs of the built kestrn on real directories, the same on every host.
// The paths of a DOS installation are written as they stand, on drive C:, which
// stands for the scratch directory: on POSIX it is drive C: (KESTRION_DRIVE_C)
// and COMSPEC names the built kcommand; on Windows the paths are rewritten into
// the scratch directory's own, and COMSPEC is the one Windows sets (cmd.exe).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "board_run.h"
#include "programs/program_runner.h"
#include "shared/console_texts.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrion::testing {
namespace {

const std::string kMissing = kBanner + kMissingLine;
const std::string kCompletedPrefix = kMovingLine + kUpdatingLine + kCompletedText;

// The end of a completed run that installed set 1.
const std::string kCompleted = kCompletedPrefix + "1\r\n";

class RotationRun : public BoardRun {
 protected:
  // What standard error must hold: the diagnostic line as the POSIX host words it,
  // "@" standing for the scratch directory. Windows words the host's reason its
  // own way, so there the line must name the same step and error number.
  void ExpectDiagnostic(const std::string& err, const std::string& line,
                        const std::string& then = "") const {
#ifdef _WIN32
    std::size_t step_end = line.find(": ", std::string("kestrn: ").size());
    std::size_t number = line.rfind(" (error ");
    EXPECT_TRUE(err.starts_with(line.substr(0, step_end + 2))) << err << "\nexpected " << line;
    EXPECT_TRUE(err.ends_with(line.substr(number) + "\r\n" + then)) << err << "\nexpected " << line;
#else
    std::string expected;
    for (char c : line) expected += c == '@' ? disk.path() : std::string(1, c);
    EXPECT_EQ(err, expected + "\n" + then);
#endif
  }
};

// Names as the host parts its command line: on POSIX each argument, on Windows
// each word or part in double quotes of the command line as it stands (the
// runner writes Windows' arguments after blanks, unquoted).
TEST_F(RotationRun, UsageScreenForAnythingButOneName) {
  for (std::vector<std::string> arguments : {
           std::vector<std::string>{},
           {"   "},
           {"", "   "},
           {"a.cfg", "b"},
#ifdef _WIN32
           {"  a.cfg  b  "},
           {"\"a.cfg\" b"},
           {"\"a b\" \"c\""},
           {"\"   \""},
           {"\"\""},
#else
           {"a b", "c"},
           {"  a.cfg  ", "b"},
#endif
       }) {
    ProgramResult result = Run(arguments);
    EXPECT_EQ(result.out, kUsage) << arguments.size();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 3);
  }
  EXPECT_EQ(disk.List(), std::vector<std::string>{});
}

// A configuration in a folder with a blank in its name: on POSIX one argument
// is one name, on Windows a name in double quotes is the name without them.
// Blanks around the name are dropped, and an argument of blanks alone names
// nothing, as on DOS.
TEST_F(RotationRun, ConfigurationNameWithBlanks) {
  disk.MakeDirectory("MY BBS/SETS");
  disk.WriteFile("MY BBS/SETS/1.ANS", "one");
  disk.WriteFile("MY BBS/SETS/2.ANS", "two");
  disk.WriteFile("MY BBS/K.CFG", Host("C:\\MY BBS\\NOW\r\nC:\\MY BBS\\SETS\r\n1\r\n"));
  const std::vector<std::vector<std::string>> names = {
#ifdef _WIN32
      {"\"MY BBS\\K.CFG\""},
      {"  \"MY BBS\\K.CFG\"  "},
      {"\"MY BBS\"\\K.CFG"},
      {"\"\"", "\"  MY BBS\\K.CFG \""},
#else
      {"MY BBS\\K.CFG"},
      {"  MY BBS/K.CFG  "},
      {"MY BBS/K.CFG", ""},
      {"  ", "MY BBS\\K.CFG"},
#endif
  };
  for (std::size_t run = 0; run < names.size(); ++run) {
    const std::string number = run % 2 == 0 ? "1" : "2";
    const std::string next = run % 2 == 0 ? "2" : "1";
    ProgramResult result = Run(names[run]);
    EXPECT_EQ(result.out, kBanner + kCompletedPrefix + number + "\r\n") << names[run][0];
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(disk.ReadFile("MY BBS/NOW.ANS"), run % 2 == 0 ? "one" : "two");
    EXPECT_EQ(disk.ReadFile("MY BBS/K.CFG"),
              Host("C:\\MY BBS\\NOW\r\nC:\\MY BBS\\SETS\\\r\n" + next + "\r\n"));
  }
  EXPECT_EQ(disk.List("MY BBS"),
            (std::vector<std::string>{".kestrn-K.CFG.lock", "K.CFG", "NOW.ANS", "SETS"}));

#ifdef _WIN32
  // Unquoted, the blank still parts two words.
  ProgramResult unquoted = Run({"MY BBS\\K.CFG"});
  ProgramResult missing = Run({"\"MY BBS\\NO.CFG\""});
  const std::string kMissingDiagnostic =
      "kestrn: reading the configuration: MY BBS\\NO.CFG: no such file (error 53)\r\n";
#else
  ProgramResult unquoted = Run({"MY", "BBS\\K.CFG"});
  ProgramResult missing = Run({"MY BBS\\NO.CFG"});
  const std::string kMissingDiagnostic = "kestrn: reading the configuration: MY BBS\\NO.CFG (" +
                                         disk.path() + "/MY BBS/NO.CFG): no such file (error 53)\n";
#endif
  EXPECT_EQ(unquoted.out, kUsage);
  EXPECT_EQ(unquoted.err, "");
  EXPECT_EQ(unquoted.exit_code, 3);
  EXPECT_EQ(missing.out, kMissing);
  EXPECT_EQ(missing.err, kMissingDiagnostic);
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(disk.ReadFile("MY BBS/K.CFG"),
            Host("C:\\MY BBS\\NOW\r\nC:\\MY BBS\\SETS\\\r\n1\r\n"));
}

// The usage screen as it always was, then what this host adds to it.
#ifdef _WIN32
const std::string kHelp = kUsage +
                          "Options, each the whole command line:\r\n"
                          "  /? or --help  show this screen\r\n"
                          "  --version     show the version\r\n"
                          "  /CHECK or --check config_filename\r\n"
                          "                show what a run would do, and change nothing\r\n"
                          "Environment:\r\n"
                          "  COMSPEC  the interpreter that copies the screen files (cmd.exe)\r\n"
                          "Exit codes: 0 completed, 1 failed, 2 configuration missing, 3 usage "
                          "shown.\r\n"
                          "See the README of Kestrion.\r\n"
                          "Report bugs to " KESTRION_BUG_ADDRESS ".\r\n";
#else
const std::string kHelp =
    kUsage +
    "Options, each the whole command line:\r\n"
    "  --help     show this screen\r\n"
    "  --version  show the version\r\n"
    "  --check config_filename\r\n"
    "             show what a run would do, and change nothing\r\n"
    "Environment:\r\n"
    "  COMSPEC           the interpreter that copies the screen files (kcommand)\r\n"
    "  KESTRION_DRIVE_X  the host directory of drive X: (X a capital letter)\r\n"
    "Exit codes: 0 completed, 1 failed, 2 configuration missing, 3 usage shown.\r\n"
    "See kestrn(1).\r\n"
    "Report bugs to " KESTRION_BUG_ADDRESS ".\r\n";
#endif

TEST_F(RotationRun, HelpShowsTheUsageScreenAndTheHostsLinesAndSucceeds) {
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"--help"}, {"  --help  "}}) {
    ProgramResult result = Run(arguments);
    EXPECT_EQ(result.out, kHelp);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
  }
  // With another word it is a command line of two words.
  ProgramResult two_words = Run({"--help", "KESTRN.CFG"});
  EXPECT_EQ(two_words.out, kUsage);
  EXPECT_EQ(two_words.exit_code, 3);
  EXPECT_EQ(disk.List(), std::vector<std::string>{});
}

TEST_F(RotationRun, VersionShowsTheBannerAndSucceeds) {
  ProgramResult result = Run({"--version"});
  EXPECT_EQ(result.out,
            "Kestrion  version 3.1\r\n"
            "Copyright (C) 2026 the Kestrion developers.\r\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(disk.List(), std::vector<std::string>{});
}

// Only the exact words ask for help: a configuration named so is reachable by
// a path, and a word in another case names a file.
TEST_F(RotationRun, ConfigurationNamedLikeTheHelpWords) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.WriteFile("--help", Host("C:\\NOW\r\nC:\\SETS\r\n1\r\n"));
#ifdef _WIN32
  const std::string kPath = ".\\--help";
#else
  const std::string kPath = "./--help";
#endif
  ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.out, kHelp);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(disk.ReadFile("--help"), Host("C:\\NOW\r\nC:\\SETS\r\n1\r\n"));

  ProgramResult run = Run({kPath});
  EXPECT_EQ(run.out, kBanner + kCompleted);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(disk.ReadFile("NOW.ANS"), "one");
  EXPECT_EQ(disk.ReadFile("--help"), Host("C:\\NOW\r\nC:\\SETS\\\r\n1\r\n"));

  ProgramResult other_case = Run({"--Version"});
  EXPECT_EQ(other_case.out, kMissing);
  ExpectDiagnostic(other_case.err,
                   "kestrn: reading the configuration: --Version (@/--Version): no such file "
                   "(error 53)");
  EXPECT_EQ(other_case.exit_code, 2);
}

// "/?" is the way to ask for help on Windows, where no file can be named so;
// elsewhere it stays a name that holds a "?".
TEST_F(RotationRun, SlashQuestionMark) {
  ProgramResult result = Run({"/?"});
#ifdef _WIN32
  EXPECT_EQ(result.out, kHelp);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
#else
  EXPECT_EQ(result.out, kMissing);
  ExpectDiagnostic(result.err,
                   "kestrn: reading the configuration: \"/?\": a file name holds no * or ? "
                   "(error 64)");
  EXPECT_EQ(result.exit_code, 2);
#endif
}

#ifndef _WIN32
TEST_F(RotationRun, KcommandHelpAndVersion) {
  ProgramResult help = RunProgram({KCOMMAND_PATH, "--help"}, Environment(), disk.path());
  EXPECT_EQ(help.out,
            "Usage: kcommand /C copy SOURCE TARGET [> OUTPUT]\r\n"
            "The command interpreter that copies screen files for kestrn: set COMSPEC to its "
            "path.\r\n"
            "Options, each the whole command line:\r\n"
            "  --help     show this screen\r\n"
            "  --version  show the version\r\n"
            "Environment:\r\n"
            "  KESTRION_DRIVE_X  the host directory of drive X: (X a capital letter)\r\n"
            "Exit codes: 0 copied, 1 refused or failed.\r\n"
            "See kcommand(1).\r\n"
            "Report bugs to " KESTRION_BUG_ADDRESS ".\r\n");
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.exit_code, 0);

  ProgramResult version = RunProgram({KCOMMAND_PATH, "--version"}, Environment(), disk.path());
  EXPECT_EQ(version.out,
            "kcommand  version 3.1\r\n"
            "Copyright (C) 2026 the Kestrion developers.\r\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(disk.List(), std::vector<std::string>{});
}
#endif

TEST_F(RotationRun, TypicalRun) {
  disk.MakeDirectory("SHOW/SETS");
  disk.WriteFile("SHOW/SETS/3.ANS", "three ans\x1b[0m");
  disk.WriteFile("SHOW/SETS/3.ASC", "three asc");
  disk.WriteFile("SHOW/SETS/4.ANS", "four ans");
  WriteConfig("C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\r\n3\r\n");

  ProgramResult result = Run({"   KESTRN.CFG   "});

  EXPECT_EQ(result.out, kBanner + kCompletedPrefix + "3\r\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host("C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\\\r\n4\r\n"));
  EXPECT_EQ(disk.ReadFile("SHOW/NOW.ANS"), "three ans\x1b[0m");
  EXPECT_EQ(disk.ReadFile("SHOW/NOW.ASC"), "three asc");
  EXPECT_EQ(disk.List("SHOW"), (std::vector<std::string>{"NOW.ANS", "NOW.ASC", "SETS"}));

  // The next run installs set 4 and wraps to 1, which it does not check for.
  result = Run({"KESTRN.CFG"});
  EXPECT_EQ(result.out, kBanner + kCompletedPrefix + "4\r\n");
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host("C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\\\r\n1\r\n"));
  EXPECT_EQ(disk.List("SHOW"), (std::vector<std::string>{"NOW.ANS", "SETS"}));
  EXPECT_EQ(disk.ReadFile("SHOW/NOW.ANS"), "four ans");
}

// The same files are found whichever case TargetBase is written in; the copies
// carry it as written, with the extension in capitals.
class WorkedExample : public RotationRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(WorkedExample, LeavesTheFilesOfItsTable) {
  const std::string target_base = GetParam();
  disk.MakeDirectory("SETS");
  disk.MakeDirectory("X");
  disk.WriteFile("SETS/2.ANS", "2 ans");
  disk.WriteFile("SETS/20.ANS", "20 ans");
  disk.WriteFile("SETS/2.ASC", "2 asc");
  disk.WriteFile("SETS/2.BAK", "2 bak");
  disk.SetDosAttributes("SETS/2.BAK", 0x02);
  disk.WriteFile("SETS/2", "2 bare");
  disk.WriteFile("X/LOGO.ANS", "old ans");
  disk.WriteFile("X/LOGO.TXT", "old txt");
  disk.WriteFile("X/LOGO", "old bare");
  disk.WriteFile("X/LOGO2.ANS", "logo2");
  WriteConfig(target_base + "\r\nC:\\SETS\\\r\n2\r\n");

  ProgramResult result = Run({"KESTRN.CFG"});

  EXPECT_EQ(result.out, kBanner + kCompletedPrefix + "2\r\n");
  EXPECT_EQ(result.exit_code, 0);
  std::string base = target_base.substr(5);
  std::vector<std::string> expected = {base, base + ".ANS", base + ".ASC", "LOGO2.ANS"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(disk.List("X"), expected);
  EXPECT_EQ(disk.ReadFile("X/" + base + ".ANS"), "2 ans");
  EXPECT_EQ(disk.ReadFile("X/" + base + ".ASC"), "2 asc");
  EXPECT_EQ(disk.ReadFile("X/" + base), "2 bare");
  EXPECT_EQ(disk.ReadFile("X/LOGO2.ANS"), "logo2");
  EXPECT_EQ(disk.ReadFile("SETS/2.BAK"), "2 bak");
  // Set 3 does not exist: the next number is 1.
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(target_base + "\r\nC:\\SETS\\\r\n1\r\n"));
}

INSTANTIATE_TEST_SUITE_P(TargetBaseCase, WorkedExample,
                         ::testing::Values("C:\\X\\LOGO", "c:\\x\\logo"));

TEST_F(RotationRun, ConfigurationFileCannotBeOpened) {
  disk.MakeDirectory("SUB");
  const std::string kReading = "kestrn: reading the configuration: ";
  struct Case {
    std::string name;
    std::string diagnostic;
  } cases[] = {
      {"MISSING.CFG", "MISSING.CFG (@/MISSING.CFG): no such file (error 53)"},
      {"K?STRN.CFG", "\"K?STRN.CFG\": a file name holds no * or ? (error 64)"},
      {"*.CFG", "\"*.CFG\": a file name holds no * or ? (error 64)"},
      {"NODIR/KESTRN.CFG", "NODIR/KESTRN.CFG: no directory NODIR in @ (error 76)"},
      {"C:\\NODIR\\KESTRN.CFG", "C:\\NODIR\\KESTRN.CFG: no directory NODIR in @ (error 76)"},
      {"NULL:", "\"NULL:\": the device only takes output (error 54)"},
      {"null:x", "\"null:x\": the device only takes output (error 54)"},
      {"Scrn:", "\"Scrn:\": the device only takes output (error 54)"},
      {"CONS:", "\"CONS:\": the device only takes output (error 54)"},
      {"lpt1:", "\"lpt1:\": the device only takes output (error 54)"},
      {"LPT3:", "\"LPT3:\": the device only takes output (error 54)"},
#ifdef _WIN32
      // Windows finds no file on a drive it does not have.
      {"Q:\\KESTRN.CFG", "Q:\\KESTRN.CFG: File not found (error 53)"},
#else
      {"Q:\\KESTRN.CFG",
       "Q:\\KESTRN.CFG: drive Q: names no host directory: KESTRION_DRIVE_Q is not set (error 68)"},
#endif
      {"SUB", "SUB (@/SUB): a directory (error 75)"},
  };
  for (const Case& c : cases) {
    ProgramResult result = Run({c.name});
    EXPECT_EQ(result.out, kMissing) << c.name;
    ExpectDiagnostic(result.err, kReading + c.diagnostic);
    EXPECT_EQ(result.exit_code, 2) << c.name;
  }
  EXPECT_EQ(disk.List(), std::vector<std::string>{"SUB"});
}

TEST_F(RotationRun, BuiltInDevicesAsConfigurationName) {
  ProgramResult keyboard = Run({"KYBD:"});
  EXPECT_EQ(keyboard.out, kBanner + GeneralMessage(" 54"));
  ExpectDiagnostic(keyboard.err,
                   "kestrn: reading the configuration: \"KYBD:\": the device gives no lines to "
                   "read (error 54)");
  EXPECT_EQ(keyboard.exit_code, 1);

#ifdef _WIN32
  const std::string kLineEnd = "\r\n";
#else
  const std::string kLineEnd = "\n";
#endif
  for (std::string name : {"com1:", "COM4:", "Com2:xyz"}) {
    ProgramResult serial = Run({name});
    EXPECT_EQ(serial.out, kBanner) << name;
    ExpectDiagnostic(serial.err,
                     "kestrn: reading the configuration: \"" + name +
                         "\": serial devices are not available (error 244)",
                     "Error 244 at pgm-ctr: 416" + kLineEnd);
    EXPECT_EQ(serial.exit_code, 0) << name;
  }
}

// With a console to show it on, the report goes there and never to standard
// output, so that redirecting the output does not catch it; the messages still
// go to standard output.
TEST_F(RotationRun, ReportGoesToTheConsole) {
  for (std::string name : {"com1:", "COM4:"}) {
    ProgramResult serial = RunOnConsole({name});
    EXPECT_EQ(serial.out, kBanner) << name;
    ExpectDiagnostic(serial.err, "kestrn: reading the configuration: \"" + name +
                                     "\": serial devices are not available (error 244)");
    EXPECT_EQ(VisibleText(serial.console), "Error 244 at pgm-ctr: 416") << name;
    EXPECT_EQ(serial.exit_code, 0) << name;
  }
  ProgramResult usage = RunOnConsole({});
  EXPECT_EQ(usage.out, kUsage);
  EXPECT_EQ(VisibleText(usage.console), "");
  EXPECT_EQ(usage.exit_code, 3);
}

TEST_F(RotationRun, ReadOnlyConfigurationKeepsItsContents) {
  disk.MakeDirectory("SHOW/SETS");
  disk.WriteFile("SHOW/SETS/1.ANS", "one");
  const std::string config = "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\\\r\n1\r\nfourth line\r\n";
  WriteConfig(config);
  disk.MakeReadOnly("KESTRN.CFG");

  ProgramResult result = Run({"KESTRN.CFG"});

  EXPECT_EQ(result.out, kBanner + "Now moving screen.\r\nNow updating .CFG file.\r\n" + GeneralMessage(" 75"));
#ifdef _WIN32
  // Worded as the refusal it is, never as a bare DOS code.
  EXPECT_EQ(result.err,
            "kestrn: rewriting the configuration: KESTRN.CFG: read-only (its read-only attribute "
            "is set) (error 75)\r\n");
#else
  ExpectDiagnostic(result.err,
                   "kestrn: rewriting the configuration: KESTRN.CFG (@/KESTRN.CFG): read-only (its "
                   "owner's write bit is clear, or user.DOSATTRIB has 01h) (error 75)");
#endif
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config));
  EXPECT_EQ(disk.ReadFile("SHOW/NOW.ANS"), "one") << "the set was installed before the rewrite";
}

TEST_F(RotationRun, ConfigurationNamedInAnotherCaseIsRewrittenInPlace) {
  disk.MakeDirectory("S");
  disk.WriteFile("S/1.A", "a");
  disk.WriteFile("Rotate.Cfg", Host("C:\\T\r\nC:\\S\r\n"));

  ProgramResult result = Run({"ROTATE.CFG"});

  EXPECT_EQ(result.exit_code, 0) << result.out;
  // The lock file is named for the configuration as its directory holds it; on
  // Windows, whose names have no case, as the run was given it.
#ifdef _WIN32
  const std::string lock_file = ".kestrn-ROTATE.CFG.lock";
#else
  const std::string lock_file = ".kestrn-Rotate.Cfg.lock";
#endif
  EXPECT_EQ(disk.List(), (std::vector<std::string>{lock_file, "Rotate.Cfg", "S", "T.A"}));
  EXPECT_EQ(disk.ReadFile("Rotate.Cfg"), Host("C:\\T\r\nC:\\S\\\r\n1\r\n"));
}

TEST_F(RotationRun, ReadOnlyInstalledFileStopsTheRemoval) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "new");
  disk.WriteFile("NOW.ANS", "old ans");
  disk.WriteFile("NOW.TXT", "old txt");
  disk.SetDosAttributes("NOW.TXT", 0x01);
  const std::string config = "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n";
  WriteConfig(config);

  ProgramResult result = Run({"KESTRN.CFG"});

  EXPECT_EQ(result.out, kBanner + GeneralMessage(" 75"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config));
  EXPECT_EQ(disk.ReadFile("NOW.TXT"), "old txt");
  EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old ans") << "nothing is deleted before all can be";
}

TEST_F(RotationRun, InterpreterProblems) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "new");
  disk.MakeDirectory("DIR");
  const std::string config = "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n";
  struct Case {
    bool with_comspec;
    std::string comspec;
    std::string number;
    std::string diagnostic;
  } cases[] = {
      {false, "", " 5", "COMSPEC is not set: it names the interpreter that copies the screens"},
      {true, "C:\\NOPROG.EXE", " 53",
       "COMSPEC names no file: C:\\NOPROG.EXE (@/NOPROG.EXE): no such file"},
      {true, "C:\\NODIR\\PROG.EXE", " 76",
       "COMSPEC names no program to run: C:\\NODIR\\PROG.EXE: no directory NODIR in @"},
      {true, "C:\\DIR", " 75", "COMSPEC names no program to run: C:\\DIR (@/DIR): a directory"},
#ifndef _WIN32
      {true, "NUL", " 75", "COMSPEC names no program to run: NUL (/dev/null): a device"},
      {true, "/dev/null", " 75", "COMSPEC names no program to run: /dev/null: a device"},
      {true, "/dev/zero", " 75", "COMSPEC names no program to run: /dev/zero: a device"},
      {true, "C:\\NOEXEC", " 75",
       "COMSPEC names no program to run: C:\\NOEXEC (@/NOEXEC): Permission denied"},
      {true, "C:\\TEXT.EXE", " 51",
       "COMSPEC names no program to run: C:\\TEXT.EXE (@/TEXT.EXE): no program: neither an ELF "
       "file nor a #! script"},
#endif
  };
  disk.WriteFile("NOEXEC", "#!/bin/sh\nexit 0\n");
  disk.WriteFile("TEXT.EXE", "not a program\n");
#ifndef _WIN32
  std::filesystem::permissions(disk.path() + "/NOEXEC", std::filesystem::perms(0644));
  std::filesystem::permissions(disk.path() + "/TEXT.EXE", std::filesystem::perms(0755));
#endif
  for (const Case& c : cases) {
    WriteConfig(config);
    disk.WriteFile("NOW.ANS", "old");
    with_comspec = c.with_comspec;
    comspec = Host(c.comspec);
    ProgramResult result = Run({"KESTRN.CFG"});
    EXPECT_EQ(result.out, kBanner + GeneralMessage(c.number)) << c.comspec;
    ExpectDiagnostic(result.err,
                     "kestrn: checking the installation: " + c.diagnostic + " (error" + c.number + ")");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old") << "kept: the interpreter was checked first";
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config));
  }
}

#ifdef _WIN32
// A program that Windows will not start, though it looks like one: the reason in
// Windows' words, with no place holder of the message text left in them.
TEST_F(RotationRun, InterpreterThatWindowsCannotStart) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "new");
  disk.WriteFile("NOW.ANS", "old");
  // A DOS header that leads to a "PE" signature with nothing sensible after it.
  std::string bad(256, '\0');
  bad.replace(0, 2, "MZ");
  bad[0x3C] = 0x40;
  bad.replace(0x40, 4, std::string("PE\0\0", 4));
  disk.WriteFile("BAD.EXE", bad);
  const std::string config = "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n";
  WriteConfig(config);
  comspec = Host("C:\\BAD.EXE");
  ProgramResult result = Run({"KESTRN.CFG"});
  EXPECT_EQ(result.out, kBanner + kMovingLine + GeneralMessage(" 51"));
  // Wine's words for ERROR_BAD_EXE_FORMAT, or Windows' own.
  const std::string kStart = "kestrn: running the interpreter: " + comspec + ": ";
  EXPECT_TRUE(result.err == kStart + "Bad EXE format for the program (error 51)\r\n" ||
              result.err == kStart + "the program is not a valid Win32 application (error 51)\r\n")
      << result.err;
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old");
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config));
}
#endif

// No installed file is the configuration, the interpreter or a file of any
// set, by whatever name it is reached: such a target is refused before
// anything is changed.
TEST_F(RotationRun, NoRunDeletesTheConfigurationTheInterpreterOrAnotherSet) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.WriteFile("SETS/2.ANS", "two");
  disk.WriteFile("SETS/7", "seven");
  struct Case {
    std::string target;
    std::string installed;  // the diagnostic's account of the installed file
    std::string why;
  } cases[] = {
      {"C:\\KESTRN", "C:\\KESTRN.CFG (@/KESTRN.CFG)", "the configuration file itself"},
      {"C:\\SETS\\2", "C:\\SETS\\2.ANS (@/SETS/2.ANS)", "a file of another screen set"},
      {"C:\\SETS\\7", "C:\\SETS\\7 (@/SETS/7)", "a file of another screen set"},
#ifndef _WIN32
      {"C:\\LINK\\2", "C:\\LINK\\2.ANS (@/LINK/2.ANS)", "a file of another screen set"},
      {"C:\\KCMD", "C:\\KCMD.EXE (@/KCMD.EXE)", "the interpreter that COMSPEC names"},
#endif
  };
#ifndef _WIN32
  std::filesystem::create_directory_symlink("SETS", disk.path() + "/LINK");
  std::filesystem::copy_file(KCOMMAND_PATH, disk.path() + "/KCMD.EXE");
  comspec = "C:\\KCMD.EXE";
#endif
  for (const Case& c : cases) {
    const std::string config = c.target + "\r\nC:\\SETS\\\r\n1\r\n";
    WriteConfig(config);
    ProgramResult result = Run({"KESTRN.CFG"});
    EXPECT_EQ(result.out, kBanner + GeneralMessage(" 75")) << c.target;
    ExpectDiagnostic(result.err, "kestrn: checking the installation: " + c.installed + ": " + c.why +
                                     ", so it is not deleted as the installed screen (error 75)");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config)) << c.target;
    EXPECT_EQ(disk.ReadFile("SETS/2.ANS"), "two") << c.target;
    EXPECT_EQ(disk.ReadFile("SETS/7"), "seven") << c.target;
  }
}

#ifndef _WIN32
// An editor that saves the configuration by rename while a run holds it keeps
// its file: the run installs the set, leaves the editor's file as it is and
// fails with 70.
TEST_F(RotationRun, AConfigurationSavedByRenameDuringTheRunIsKept) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "new");
  WriteConfig("C:\\NOW\r\nC:\\SETS\\\r\n1\r\n");
  const std::string edited = "C:\\NOW\r\nC:\\SETS\\\r\n7\r\n";
  disk.WriteFile("EDITED", edited);
  // The interpreter copies, and the editor saves meanwhile.
  disk.WriteFile("EDITOR.SH", std::string("#!/bin/sh\ncp EDITED EDITED.TMP && mv EDITED.TMP KESTRN.CFG\n"
                                          "exec ") + KCOMMAND_PATH + " \"$@\"\n");
  std::filesystem::permissions(disk.path() + "/EDITOR.SH", std::filesystem::perms(0755));
  comspec = disk.path() + "/EDITOR.SH";
  ProgramResult result = Run({"KESTRN.CFG"});
  EXPECT_EQ(result.out, kBanner + kMovingLine + kUpdatingLine + GeneralMessage(" 70"));
  ExpectDiagnostic(result.err,
                   "kestrn: rewriting the configuration: KESTRN.CFG (@/KESTRN.CFG): replaced "
                   "during the run by another file, which is left as it is (error 70)");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), edited);
  EXPECT_EQ(disk.ReadFile("NOW.ANS"), "new");
  EXPECT_EQ(disk.List(), (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "EDITED", "EDITOR.SH",
                                                   "KESTRN.CFG", "NOW.ANS", "SETS"}))
      << "the run's new file is gone";
}

// Programs that start but copy nothing pass the check; their copy fails, and
// the installed screen is put back.
TEST_F(RotationRun, InterpretersThatCopyNothingLeaveTheOldScreen) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "new");
  const std::string config = "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n";
  for (const auto& [program, ending] :
       {std::pair<std::string, std::string>{"/bin/true", "no C:\\NOW.ANS (@/NOW.ANS) after the command"},
        {"/bin/false", "the interpreter /bin/false ended with status 1"}}) {
    WriteConfig(config);
    disk.WriteFile("NOW.ANS", "old");
    disk.WriteFile("NOW.TXT", "old txt");
    comspec = program;
    ProgramResult result = Run({"KESTRN.CFG"});
    EXPECT_EQ(result.out, kBanner + kMovingLine + GeneralMessage(" 75")) << program;
    ExpectDiagnostic(result.err, "kestrn: copying: \"copy C:\\SETS\\1.ANS C:\\NOW.ANS > nul\": " +
                                     ending + " (error 75)");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old") << program;
    EXPECT_EQ(disk.ReadFile("NOW.TXT"), "old txt") << program;
    EXPECT_EQ(disk.List(), (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "KESTRN.CFG", "NOW.ANS",
                                                   "NOW.TXT", "SETS"}))
        << "nothing set aside is left";
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config));
  }
}
#endif

TEST_F(RotationRun, SetsOfTwoHundredFiftyFiveAndMore) {
  disk.MakeDirectory("SETS");
  for (int i = 0; i < 255; ++i) disk.WriteFile("SETS/1." + std::to_string(i), std::to_string(i));
  disk.WriteFile("NOW.OLD", "old");
  WriteConfig("C:\\NOW\r\nC:\\SETS\\\r\n1\r\n");

  ProgramResult result = Run({"KESTRN.CFG"});
  EXPECT_EQ(result.out, kBanner + kCompletedPrefix + "1\r\n");
  std::vector<std::string> names = disk.List();
  EXPECT_EQ(names.size(), 255u + 3u)
      << "255 installed, the configuration, its lock file, the set directory";
  EXPECT_EQ(disk.ReadFile("NOW.254"), "254");
  EXPECT_EQ(disk.ReadFile("NOW.OLD"), std::nullopt);

  disk.WriteFile("SETS/1.XYZ", "one too many");
  const std::string config = "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n";
  WriteConfig(config);
  result = Run({"KESTRN.CFG"});
  EXPECT_EQ(result.out, kBanner + GeneralMessage(" 14"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(disk.List().size(), names.size()) << "nothing deleted";
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config));
}

// The advance, for every kind of number, with the next set present and absent.
TEST_F(RotationRun, ScreenNumberAdvance) {
  disk.MakeDirectory("SETS");
  struct Case {
    std::string before;
    std::string next_set;  // the set whose presence decides
  } cases[] = {
      {"7", "8"},       {" 7", "8"},        {"07", "8"},          {"7x", "8"},
      {"x7", "1"},      {"2.5", "3"},       {"3.5", "5"},         {"-4", "-3"},
      {"-1", "0"},      {"32767", "-32768"}, {"40000", "1"},      {"1E3", "1001"},
      {"", "2"},        {" ", "1"},         {"&H10", "17"},       {"32767.5", "1"},
      {"-32768.5", "-32767"}, {"2.5" + std::string(18, '0') + "1", "3"},
  };
  for (const Case& c : cases) {
    for (bool present : {true, false}) {
      for (const std::string& name : disk.List("SETS")) {
        std::filesystem::remove(disk / ("SETS/" + name));
      }
      if (present) disk.WriteFile("SETS/" + c.next_set + ".ANS", "x");
      WriteConfig("C:\\NOW\r\nC:\\SETS\\\r\n" + c.before + "\r\n");
      ProgramResult result = Run({"KESTRN.CFG"});
      std::string installed = c.before.empty() ? "1" : c.before;
      EXPECT_EQ(result.out, kBanner + kCompletedPrefix + installed + "\r\n") << c.before;
      EXPECT_EQ(result.exit_code, 0) << c.before;
      std::string after = present ? c.next_set : "1";
      EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host("C:\\NOW\r\nC:\\SETS\\\r\n" + after + "\r\n"))
          << c.before << (present ? " with the next set" : " without it");
    }
  }
}

TEST_F(RotationRun, HeldBackOverflowReplacesTheRewriteFailure) {
  disk.MakeDirectory("SETS");
  WriteConfig("C:\\NOW\r\nC:\\SETS\\\r\n40000\r\n");
  disk.MakeReadOnly("KESTRN.CFG");
  ProgramResult result = Run({"KESTRN.CFG"});
  EXPECT_EQ(result.out, kBanner + "Now moving screen.\r\nNow updating .CFG file.\r\n" + GeneralMessage(" 6"));
  EXPECT_EQ(result.exit_code, 1);
}

#ifdef _WIN32
// Windows answers a drive that does not exist as a path that does not.
const std::string kNoSuchDrive = " 76";
#else
const std::string kNoSuchDrive = " 68";
#endif

// A listing that fails is not an empty set: the installed screen and the
// configuration stay as they were, and the number is not reset to 1.
TEST_F(RotationRun, ListingsThatFailStopTheRunAndKeepTheScreen) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.WriteFile("SETS/2.ANS", "two");
  const std::string kUnmapped = "drive Q: names no host directory: KESTRION_DRIVE_Q is not set";
  struct Case {
    std::string config;
    std::string number;
    std::string diagnostic;
  } cases[] = {
      {"C:\\NOW\r\nC:\\NOSETS\r\n1\r\n", " 76",
       "listing the screen set: C:\\NOSETS\\1.*: no directory NOSETS in @"},
      {"C:\\NOW\r\nQ:\\SETS\r\n1\r\n", kNoSuchDrive,
       "listing the screen set: Q:\\SETS\\1.*: " + kUnmapped},
      {"C:\\NODIR\\NOW\r\nC:\\SETS\r\n1\r\n", " 76",
       "checking the installation: C:\\NODIR\\NOW.*: no directory NODIR in @"},
      {"Q:\\NOW\r\nC:\\SETS\r\n1\r\n", kNoSuchDrive,
       "checking the installation: Q:\\NOW.*: " + kUnmapped},
  };
  for (const Case& c : cases) {
    disk.WriteFile("NOW.ANS", "old");
    WriteConfig(c.config);
    ProgramResult result = Run({"KESTRN.CFG"});
    EXPECT_EQ(result.out, kBanner + GeneralMessage(c.number)) << c.config;
    ExpectDiagnostic(result.err, "kestrn: " + c.diagnostic + " (error" + c.number + ")");
    EXPECT_EQ(result.exit_code, 1) << c.config;
    EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old") << c.config;
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(c.config));
    EXPECT_EQ(disk.List("SETS"), (std::vector<std::string>{"1.ANS", "2.ANS"}));
  }
}

// A number that names no set installs nothing and keeps what is installed; the
// number still advances, to 1 when the next set is missing too.
TEST_F(RotationRun, NumberThatNamesNoSetKeepsTheInstalledScreen) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.WriteFile("SETS/6.ANS", "six");
  disk.WriteFile("NOW.ANS", "old");
  for (auto [number, next] : {std::pair<std::string, std::string>{"5", "6"}, {"7", "1"}}) {
    WriteConfig("C:\\NOW\r\nC:\\SETS\r\n" + number + "\r\n");
    ProgramResult result = Run({"KESTRN.CFG"});
    EXPECT_EQ(result.out, kBanner + kCompletedPrefix + number + "\r\n");
#ifdef _WIN32
    EXPECT_EQ(result.err, "kestrn: warning: no file of set " + number + " in " + Host("C:\\SETS\\") +
                              ": nothing installed, the installed screen stays\r\n");
#else
    EXPECT_EQ(result.err, "kestrn: warning: no file of set " + number + " in C:\\SETS\\ (" +
                              disk.path() + "/SETS): nothing installed, the installed screen stays\n");
#endif
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old") << number;
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host("C:\\NOW\r\nC:\\SETS\\\r\n" + next + "\r\n"));
  }
}

// A number holding a wildcard or a separator would reach other sets or other
// directories: 64, before anything is listed or deleted.
TEST_F(RotationRun, NumberWithWildcardsOrSeparatorsIsRefused) {
  disk.MakeDirectory("SETS/SUB");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.WriteFile("SETS/SUB/1.ANS", "sub one");
  disk.WriteFile("NOW.ANS", "old");
  for (std::string number : {"*", "1?", "SUB\\1", "SUB/1", "C:1"}) {
    const std::string config = "C:\\NOW\r\nC:\\SETS\\\r\n" + number + "\r\n";
    WriteConfig(config);
    ProgramResult result = Run({"KESTRN.CFG"});
    EXPECT_EQ(result.out, kBanner + GeneralMessage(" 64")) << number;
    EXPECT_EQ(result.exit_code, 1) << number;
    EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old") << number;
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config)) << number;
  }
}

// A configuration written with LF line ends, or with a byte order mark at its
// start, rotates as its CR LF twin does; the rewrite has CR LF lines (on
// Windows after the mark, where the file had it).
TEST_F(RotationRun, ConfigurationsOfEveryEditorRotateAlike) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.WriteFile("SETS/2.ANS", "two");
  for (std::string end : {"\r\n", "\n"}) {
    for (std::string start : {"", "\xEF\xBB\xBF"}) {
      WriteConfig(start + "C:\\NOW" + end + "C:\\SETS" + end + "1" + end);
      ProgramResult result = Run({"KESTRN.CFG"});
      EXPECT_EQ(result.out, kBanner + kCompleted);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(disk.ReadFile("NOW.ANS"), "one");
#ifdef _WIN32
      // Windows writes the mark again, as the file had it.
      const std::string rewritten_start = start;
#else
      const std::string rewritten_start;
#endif
      EXPECT_EQ(disk.ReadFile("KESTRN.CFG"),
                rewritten_start + Host("C:\\NOW\r\nC:\\SETS\\\r\n2\r\n"));
    }
  }
}

// A path that no quoting makes safe for the interpreter is refused before
// anything is deleted.
TEST_F(RotationRun, CommandThatCannotBeBuiltKeepsTheScreen) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.WriteFile("NOW.ANS", "old");
  const std::string config = "C:\\NOW\" & del NOW.ANS\r\nC:\\SETS\r\n1\r\n";
  WriteConfig(config);
  ProgramResult result = Run({"KESTRN.CFG"});
  EXPECT_EQ(result.out, kBanner + GeneralMessage(" 5"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old");
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config));
}

// The copy must happen: an interpreter that ends with a status other than 0, or
// one that leaves no target behind, stops the run with 75, and the configuration
// keeps the number, so the next run tries again.
TEST_F(RotationRun, CopyThatFailsStopsTheRun) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.WriteFile("SETS/2.ANS", "two");
  const std::string config = "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n";
  comspec = PRETEND_INTERPRETER_PATH;
  const std::string command = "\"copy C:\\SETS\\1.ANS C:\\NOW.ANS > nul\": ";
  struct Case {
    std::string status;
    std::string diagnostic;
  } cases[] = {
      {"3", command + "the interpreter " + comspec + " ended with status 3"},
#ifdef _WIN32
      // Exit codes are 32 bits wide here, and so is the status shown.
      {"300", command + "the interpreter " + comspec + " ended with status 300"},
      {"-1073741510", command + "the interpreter " + comspec + " ended with status 3221225786"},
#else
      {"300", command + "the interpreter " + comspec + " ended with status 44"},
#endif
      {"0", command + "no C:\\NOW.ANS (@/NOW.ANS) after the command"},
  };
  for (const Case& c : cases) {
    WriteConfig(config);
    // The old screen: set aside during the copy, and put back when it fails.
    disk.WriteFile("NOW.ANS", "old");
    disk.WriteFile("NOW.TXT", "old txt");
    extra_environment = {"KESTRION_TEST_STATUS=" + c.status};
    ProgramResult result = Run({"KESTRN.CFG"});
    EXPECT_EQ(result.out, kBanner + kMovingLine + GeneralMessage(" 75")) << c.status;
    ExpectDiagnostic(result.err, "kestrn: copying: " + c.diagnostic + " (error 75)");
#ifdef _WIN32
    if (c.status != "0") {
      EXPECT_EQ(result.err, "kestrn: copying: " + Host(c.diagnostic) + " (error 75)\r\n");
    }
#endif
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old");
    EXPECT_EQ(disk.ReadFile("NOW.TXT"), "old txt");
    EXPECT_EQ(disk.List(), (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "KESTRN.CFG", "NOW.ANS",
                                                   "NOW.TXT", "SETS"}))
        << "nothing set aside is left";
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config));
  }
}

#ifndef _WIN32
// kcommand keeps its hands off a hidden file in the target's place, which the
// removal did not touch either: the copy fails, and so does the run.
// The copy would fail on the hidden file: that is known before anything of the
// installed screen is deleted.
TEST_F(RotationRun, CopyOntoAHiddenFileStopsTheRunBeforeAnyDeletion) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.WriteFile("SETS/1.ASC", "one asc");
  disk.WriteFile("NOW.ANS", "hidden");
  disk.SetDosAttributes("NOW.ANS", 0x02);
  disk.WriteFile("NOW.ASC", "installed");
  const std::string config = "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n";
  WriteConfig(config);
  ProgramResult result = Run({"KESTRN.CFG"});
  EXPECT_EQ(result.out, kBanner + GeneralMessage(" 75"));
  ExpectDiagnostic(result.err, "kestrn: checking the installation: C:\\NOW.ANS (@/NOW.ANS): there "
                               "already as a hidden or system file or a link, which the copy "
                               "cannot replace (error 75)");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(disk.ReadFile("NOW.ANS"), "hidden");
  EXPECT_EQ(disk.ReadFile("NOW.ASC"), "installed");
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config));
}
#endif

TEST_F(RotationRun, OnlyOrdinaryShortNamesTakePart) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ans", "small letters");
  disk.WriteFile("SETS/1.TXT", "text");
  disk.WriteFile("SETS/1.ansi", "long extension");
  disk.WriteFile("SETS/1 copy.ans", "a blank");
  disk.WriteFile("SETS/.1.ANS", "dot name");
  disk.WriteFile("SETS/1.SYS", "system");
  disk.SetDosAttributes("SETS/1.SYS", 0x04);
  disk.MakeDirectory("SETS/1.DIR");
  disk.MakeDirectory("NOW");
  disk.WriteFile("NOW/now.txt", "old, small letters");
  disk.WriteFile("NOW/NOW.ansi", "long extension");
  disk.WriteFile("NOW/NOW.HID", "hidden");
  disk.SetDosAttributes("NOW/NOW.HID", 0x02);
  disk.WriteFile("NOW/NOW.SYS", "system");
  disk.SetDosAttributes("NOW/NOW.SYS", 0x04);
  disk.WriteFile("NOW/.NOW", "dot name");
  WriteConfig("C:\\NOW\\NOW\r\nC:\\SETS\r\n1\r\n");

  ProgramResult result = Run({"KESTRN.CFG"});

  EXPECT_EQ(result.out, kBanner + kCompleted);
  EXPECT_EQ(disk.List("NOW"), (std::vector<std::string>{".NOW", "NOW.ANS", "NOW.HID", "NOW.SYS",
                                                         "NOW.TXT", "NOW.ansi"}));
  EXPECT_EQ(disk.ReadFile("NOW/NOW.ANS"), "small letters");
  EXPECT_EQ(disk.ReadFile("NOW/NOW.TXT"), "text");
  EXPECT_EQ(disk.ReadFile("NOW/NOW.ansi"), "long extension");
  EXPECT_EQ(disk.List("SETS").size(), 7u) << "the sets are only read";
}

// A target base whose name holds a wildcard would list, set aside and delete
// files of any name in its directory: it is refused before anything changes.
TEST_F(RotationRun, TargetBaseWithAWildcardIsRefused) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.MakeDirectory("BBS");
  disk.WriteFile("BBS/USERS.DAT", "users");
  disk.WriteFile("BBS/NOW.ANS", "old");
  for (std::string target_base : {"C:\\BBS\\*", "C:\\BBS\\NO?", "C:\\BBS\\N*W"}) {
    const std::string config = target_base + "\r\nC:\\SETS\r\n1\r\n";
    WriteConfig(config);
    ProgramResult result = Run({"KESTRN.CFG"});
    EXPECT_EQ(result.exit_code, 1) << target_base;
    EXPECT_EQ(result.out, kBanner + GeneralMessage(" 64")) << target_base;
    ExpectDiagnostic(result.err, "kestrn: checking the installation: the target line \"" +
                                     target_base + "\" holds * or ? (error 64)");
    EXPECT_EQ(disk.List("BBS"), (std::vector<std::string>{"NOW.ANS", "USERS.DAT"})) << target_base;
    EXPECT_EQ(disk.ReadFile("BBS/USERS.DAT"), "users");
    EXPECT_EQ(disk.ReadFile("BBS/NOW.ANS"), "old");
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config));
  }
}

TEST_F(RotationRun, TargetBaseNamingTheSetsOwnFiles) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.WriteFile("SETS/1.ASC", "one");
  disk.WriteFile("SETS/2.ANS", "two");
  for (std::string target_base : {"C:\\SETS\\1", "c:\\sets\\..\\SETS\\1"}) {
    const std::string config = target_base + "\r\nC:\\SETS\r\n1\r\n";
    WriteConfig(config);
    ProgramResult result = Run({"KESTRN.CFG"});
    EXPECT_EQ(result.out, kBanner + GeneralMessage(" 75")) << target_base;
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(disk.List("SETS"), (std::vector<std::string>{"1.ANS", "1.ASC", "2.ANS"}))
        << "the set is never deleted as the installed screen";
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config));
  }
}

// A target base that names the set's own files, however many the set holds:
// the first of them in the directory's order is refused as a member of the set
// being installed, before anything is deleted.
TEST_F(RotationRun, TargetBaseNamingAMemberIsRefusedForEverySize) {
  struct Case {
    std::string directory;
    std::vector<std::string> members;
  } cases[] = {{"ONE", {"1.ANS"}}, {"TWO", {"1.ANS", "1.ASC"}}};
  for (const Case& c : cases) {
    disk.MakeDirectory(c.directory);
    for (const std::string& member : c.members) disk.WriteFile(c.directory + "/" + member, member);
    disk.WriteFile(c.directory + "/2.ANS", "two");
    const std::string config =
        "C:\\" + c.directory + "\\1\r\nC:\\" + c.directory + "\r\n1\r\n";
    WriteConfig(config);
    std::vector<std::string> order = disk.DirectoryOrder(c.directory);
    std::string first = *std::find_if(order.begin(), order.end(),
                                      [](const std::string& name) { return name.starts_with("1."); });
    ProgramResult result = Run({"KESTRN.CFG"});
    EXPECT_EQ(result.exit_code, 1) << c.directory;
    EXPECT_EQ(result.out, kBanner + GeneralMessage(" 75")) << c.directory;
    ExpectDiagnostic(result.err, "kestrn: checking the installation: C:\\" + c.directory +
                                     "\\" + first + " (@/" + c.directory + "/" + first +
                                     "): a file of the set being installed, so it is not "
                                     "deleted as the installed screen (error 75)");
    std::vector<std::string> listed = c.members;
    listed.push_back("2.ANS");
    EXPECT_EQ(disk.List(c.directory), listed) << c.directory;
    for (const std::string& member : c.members) {
      EXPECT_EQ(disk.ReadFile(c.directory + "/" + member), member) << c.directory;
    }
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(config)) << c.directory;
  }
}

// A target base that is no short name is installed under its whole name, and
// each later run replaces what the one before made: its files are those named
// like the base in any case, alone or with a short extension; a longer
// extension or a longer name is another file.
TEST_F(RotationRun, LongTargetBasesRotateOnEveryRun) {
  struct Set {
    std::string number;
    std::vector<std::pair<std::string, std::string>> files;  // extension, bytes
  };
  const std::vector<Set> sets = {{"1", {{".ANS", "one ans"}, {".ASC", "one asc"}}},
                                 {"2", {{".ANS", "two ans"}}},
                                 {"3", {{"", "three bare"}, {".ANS", "three ans"}}}};
  const std::vector<std::string> bases = {"WELCOMESCREEN", "MY LOGIN", "L,G"};
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const std::string& base = bases[i];
    SCOPED_TRACE(base);
    // A board of its own for each base: T0, T1, ...
    const std::string top = "T" + std::to_string(i);
    disk.MakeDirectory(top + "/SETS");
    disk.MakeDirectory(top + "/BBS");
    for (const Set& set : sets) {
      for (const auto& [extension, bytes] : set.files) {
        disk.WriteFile(top + "/SETS/" + set.number + extension, bytes);
      }
    }
    std::string small = base;
    for (char& c : small) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    disk.WriteFile(top + "/BBS/" + small + ".txt", "old, small letters");
#ifndef _WIN32
    // Two names that differ only in case: both are the installed screen's.
    disk.WriteFile(top + "/BBS/" + small + ".ASC", "old asc, small letters");
    disk.WriteFile(top + "/BBS/" + base + ".ASC", "old asc");
#endif
    disk.WriteFile(top + "/BBS/" + base + ".ANSI", "longer extension");
    disk.WriteFile(top + "/BBS/" + base + "2.ANS", "longer name");
    const std::string lines12 = "C:\\" + top + "\\BBS\\" + base + "\r\nC:\\" + top + "\\SETS";
    WriteConfig(lines12 + "\r\n1\r\n");
    for (int run = 0; run < 10; ++run) {
      const Set& set = sets[run % 3];
      const std::string& next = sets[(run + 1) % 3].number;
      ProgramResult result = Run({"KESTRN.CFG"});
      EXPECT_EQ(result.out, kBanner + kCompletedPrefix + set.number + "\r\n") << "run " << run;
      EXPECT_EQ(result.err, "") << "run " << run;
      EXPECT_EQ(result.exit_code, 0) << "run " << run;
      EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host(lines12 + "\\\r\n" + next + "\r\n"));
      std::vector<std::string> expected = {base + ".ANSI", base + "2.ANS"};
      for (const auto& [extension, bytes] : set.files) {
        expected.push_back(base + extension);
        EXPECT_EQ(disk.ReadFile(top + "/BBS/" + base + extension), bytes) << "run " << run;
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(disk.List(top + "/BBS"), expected) << "run " << run;
    }
    EXPECT_EQ(disk.ReadFile(top + "/BBS/" + base + ".ANSI"), "longer extension");
    EXPECT_EQ(disk.ReadFile(top + "/BBS/" + base + "2.ANS"), "longer name");
  }
}

// A "/" in line 1 or 2 is a separator, never a switch to the interpreter: the
// set is installed and the rotation goes on, run after run.
TEST_F(RotationRun, SlashesInTheLinesAreSeparators) {
  auto slashed = [this](const std::string& dos_path) {
    std::string path = Host(dos_path);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  };
  const std::pair<std::string, std::string> cases[] = {
      {Host("C:\\T0\\NOW"), slashed("C:\\T0\\SETS")},
      {Host("C:\\T1\\NOW"), Host("C:\\T1\\SETS") + "/"},
      {slashed("C:\\T2\\NOW"), Host("C:\\T2\\SETS")},
      {slashed("C:\\T3\\NOW"), slashed("C:\\T3\\SETS") + "/"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& [target, screens] = cases[i];
    SCOPED_TRACE(target + " " + screens);
    const std::string top = "T" + std::to_string(i);
    disk.MakeDirectory(top + "/SETS");
    disk.WriteFile(top + "/SETS/1.ANS", "one");
    disk.WriteFile(top + "/SETS/1.ASC", "one asc");
    disk.WriteFile(top + "/SETS/2.ANS", "two");
    disk.WriteFile(top + "/NOW.ANS", "old");
    disk.WriteFile("KESTRN.CFG", target + "\r\n" + screens + "\r\n1\r\n");
    for (std::string number : {"1", "2"}) {
      ProgramResult result = Run({"KESTRN.CFG"});
      EXPECT_EQ(result.out, kBanner + kCompletedPrefix + number + "\r\n");
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.exit_code, 0);
    }
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), target + "\r\n" + screens + "\\\r\n1\r\n");
    EXPECT_EQ(disk.List(top), (std::vector<std::string>{"NOW.ANS", "SETS"}));
    EXPECT_EQ(disk.ReadFile(top + "/NOW.ANS"), "two");
  }
}

#ifdef _WIN32
// cmd.exe takes no path of MAX_PATH (260 characters with its terminator) or
// more: such a copy is refused before anything changes; 259 are installed.
TEST_F(RotationRun, PathsThatCmdExeCannotTakeKeepTheScreen) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "new");
  const std::string directory = Host("C:\\");
  for (std::size_t length : {259u, 260u}) {
    SCOPED_TRACE(length);
    const std::string base(length - directory.size() - 4, length == 259 ? 'A' : 'B');
    const std::string target = directory + base + ".ANS";
    ASSERT_EQ(target.size(), length);
    disk.WriteFile(base + ".ANS", "old");
    const std::string config = target.substr(0, target.size() - 4) + "\r\n" +
                               Host("C:\\SETS\\") + "\r\n1\r\n";
    disk.WriteFile("KESTRN.CFG", config);
    ProgramResult result = Run({"KESTRN.CFG"});
    if (length == 259) {
      EXPECT_EQ(result.out, kBanner + kCompleted);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_EQ(disk.ReadFile(base + ".ANS"), "new");
      EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), config.substr(0, config.size() - 3) + "1\r\n");
    } else {
      EXPECT_EQ(result.out, kBanner + GeneralMessage(" 5"));
      EXPECT_EQ(result.err, "kestrn: checking the installation: \"" + target +
                                "\": longer than the 259 characters of a path that the "
                                "interpreter takes (error 5)\r\n");
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(disk.ReadFile(base + ".ANS"), "old");
      EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), config);
    }
  }
}
#endif

// Signs an interpreter could act on stay part of the names they stand in.
TEST_F(RotationRun, PathsWithBlanksAndSignsAreInstalled) {
  disk.MakeDirectory("MY SETS+1");
  disk.MakeDirectory("A&B");
  disk.WriteFile("MY SETS+1/1.ANS", "one");
  WriteConfig("C:\\A&B\\NOW\r\nC:\\MY SETS+1\r\n1\r\n");
  ProgramResult result = Run({"KESTRN.CFG"});
  EXPECT_EQ(result.out, kBanner + kCompleted);
  EXPECT_EQ(disk.ReadFile("A&B/NOW.ANS"), "one");
}

TEST_F(RotationRun, OverflowWithNothingFailingLaterCompletes) {
  disk.MakeDirectory("SETS");
  WriteConfig("C:\\NOW\r\nC:\\SETS\\\r\n40000\r\n");
  ProgramResult result = Run({"KESTRN.CFG"});
  EXPECT_EQ(result.out, kBanner + "Now moving screen.\r\nNow updating .CFG file.\r\n"
                                  "Kestrion completed.  You are using screen #40000\r\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host("C:\\NOW\r\nC:\\SETS\\\r\n1\r\n"));
}

#ifdef _WIN32
// A diagnostic that names a folder beyond ASCII reads as written both on a
// console and in a log of standard error: on the console as its characters,
// in the log in the ANSI code page. kestrn's standard error is the console
// here by cmd.exe's "2>CON" (which Wine gives as a device of the console's code
// page, Windows as the console itself).
TEST_F(RotationRun, DiagnosticNamesReadAsWrittenOnAConsole) {
  if (GetACP() != 1252) GTEST_SKIP() << "the log's bytes are those of the Western code page";
  std::filesystem::create_directory(std::filesystem::path(disk.path()) / L"\x00E9" L"crans");
  WriteConfig("C:\\NOW\r\nC:\\\xC3\xA9" "crans\\NOSETS\r\n1\r\n");
  const std::string pattern = disk.path() + "\\\xC3\xA9" "crans\\NOSETS\\1.*: ";

  ProgramResult logged = Run({"KESTRN.CFG"});
  EXPECT_EQ(logged.out, kBanner + GeneralMessage(" 76"));
  const std::string logged_pattern = disk.path() + "\\\xE9" "crans\\NOSETS\\1.*: ";
  EXPECT_TRUE(logged.err.starts_with("kestrn: listing the screen set: " + logged_pattern))
      << logged.err;
  EXPECT_TRUE(logged.err.ends_with(" (error 76)\r\n")) << logged.err;

  ProgramResult shown = RunProgramOnConsole(
      {comspec, "/C", "\"" KESTRN_PATH "\" KESTRN.CFG 2>CON"}, Environment(), disk.path());
  std::string visible = VisibleText(shown.console);
  EXPECT_TRUE(visible.starts_with("kestrn: listing the screen set: " + pattern)) << visible;
  EXPECT_TRUE(visible.ends_with(" (error 76)")) << visible;
  // Standard error is cmd.exe's own here, which has words of its own under Wine.
  EXPECT_EQ(shown.out, kBanner + GeneralMessage(" 76"));
  EXPECT_EQ(shown.exit_code, 1);
}
#endif

}  // namespace
}  // namespace kestrion::testing
