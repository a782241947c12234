// Whole runs on the simulated DOS: what the console shows, what the disk holds
// afterwards, which commands ran, and the exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "run/channels/channel_places.h"
#include "run/rotation/file_operations.h"
#include "run/error_dispatch.h"
#include "run/program.h"
#include "shared/console_texts.h"
#include "shared/interpreter_tables.h"
#include "support/disk_snapshot.h"
#include "support/example_disks.h"
#include "support/simulated_dos.h"

namespace kestrion {
namespace {

using testing::GeneralMessage;
using testing::kBanner;
const std::string kMissing = kBanner + testing::kMissingLine;
const std::string& kMoving = testing::kMovingLine;
const std::string& kUpdating = testing::kUpdatingLine;
const std::string& kCompleted = testing::kCompletedText;


class WholeRun : public ::testing::Test {
 protected:
  WholeRun() {
    dos.InstallCommandInterpreter();
    dos.SetCommandTail(" KESTRN.CFG");
  }

  ExitCode Run() { return RunKestrion(dos); }
  std::vector<std::string> Tails() const {
    std::vector<std::string> tails;
    for (const ExecutedCommand& e : dos.Executions()) tails.push_back(e.tail);
    return tails;
  }

  SimulatedDos dos;
};

TEST_F(WholeRun, TypicalRun) {
  AddTypicalRunDisk(dos);

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner + kMoving + kUpdating + kCompleted + "3\r\n");
  EXPECT_EQ(Tails(), (std::vector<std::string>{
                         "/C copy C:\\SHOW\\SETS\\3.ANS C:\\SHOW\\NOW.ANS > nul",
                         "/C copy C:\\SHOW\\SETS\\3.ASC C:\\SHOW\\NOW.ASC > nul"}));
  EXPECT_EQ(dos.Executions().front().program, "C:\\COMMAND.COM");
  EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\\\r\n4\r\n");
  EXPECT_EQ(dos.FileBytes("C:\\SHOW\\NOW.ANS"), "3 ans");
  EXPECT_EQ(dos.DisplayOutput(), "");
  EXPECT_EQ(dos.OpenHandleCount(), 0u);
}

TEST_F(WholeRun, WorkedExampleOfAnInstallation) {
  AddWorkedExampleDisk(dos, "c:\\x\\logo");

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Tails(), (std::vector<std::string>{"/C copy C:\\SETS\\2.ANS c:\\x\\logo.ANS > nul",
                                               "/C copy C:\\SETS\\2.ASC c:\\x\\logo.ASC > nul",
                                               "/C copy C:\\SETS\\2 c:\\x\\logo > nul"}));
  std::vector<std::string> set_aside;
  for (const DosCall& call : dos.Calls()) {
    if (call.service == DosService::kSetAside) set_aside.push_back(call.subject);
  }
  EXPECT_EQ(set_aside,
            (std::vector<std::string>{"c:\\x\\LOGO.ANS", "c:\\x\\LOGO.TXT", "c:\\x\\LOGO"}));
  // The old files keep their slots until the copies are checked, so the new
  // ones come after every other file.
  EXPECT_EQ(dos.ListDirectory("C:\\X"),
            (std::vector<std::string>{"LOGO2.ANS", "LOGO.ANS", "LOGO.ASC", "LOGO"}));
  EXPECT_EQ(dos.FileBytes("C:\\X\\LOGO"), "2");
}

// DOS makes a long target base 8.3: the files it installed are found again
// under that name, run after run, and a name of another base stays.
TEST_F(WholeRun, LongTargetBaseIsWhatDosMakesOfIt) {
  dos.AddFile("C:\\SETS\\1.ANS", "1 ans");
  dos.AddFile("C:\\SETS\\1.ASC", "1 asc");
  dos.AddFile("C:\\SETS\\2.ANS", "2 ans");
  dos.AddFile("C:\\BBS\\WELCOMES.TXT", "old");
  dos.AddFile("C:\\BBS\\WELCOME2.ANS", "another");
  dos.AddFile("C:\\KESTRN.CFG", "C:\\BBS\\WELCOMESCREEN\r\nC:\\SETS\r\n1\r\n");
  struct Step {
    std::string installed;
    std::vector<std::string> set_aside, directory;
  } steps[] = {
      {"1", {"C:\\BBS\\WELCOMES.TXT"}, {"WELCOME2.ANS", "WELCOMES.ANS", "WELCOMES.ASC"}},
      {"2", {"C:\\BBS\\WELCOMES.ANS", "C:\\BBS\\WELCOMES.ASC"}, {"WELCOME2.ANS", "WELCOMES.ANS"}},
      {"1", {"C:\\BBS\\WELCOMES.ANS"}, {"WELCOME2.ANS", "WELCOMES.ANS", "WELCOMES.ASC"}},
  };
  for (const Step& step : steps) {
    std::size_t calls_before = dos.Calls().size();
    std::size_t console_before = dos.ConsoleOutput().size();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(dos.ConsoleOutput().substr(console_before),
              kBanner + kMoving + kUpdating + kCompleted + step.installed + "\r\n");
    std::vector<std::string> set_aside;
    for (std::size_t i = calls_before; i < dos.Calls().size(); ++i) {
      if (dos.Calls()[i].service == DosService::kSetAside) {
        set_aside.push_back(dos.Calls()[i].subject);
      }
    }
    EXPECT_EQ(set_aside, step.set_aside) << "set " << step.installed;
    std::vector<std::string> listed = dos.ListDirectory("C:\\BBS");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, step.directory) << "set " << step.installed;
  }
  EXPECT_EQ(dos.FileBytes("C:\\BBS\\WELCOMES.ANS"), "1 ans");
  EXPECT_EQ(dos.FileBytes("C:\\BBS\\WELCOME2.ANS"), "another");
}

// Setting each installed file aside by the name its listing gave does what the
// search for each name does where names are DOS's own: the same console, exit
// code, files set aside and put back, and disk, also when a setting aside or a
// copy fails part way.
TEST(SetAsideByName, DoesWhatTheSearchForEachNameDoes) {
  struct Case {
    const char* name;
    ExitCode exit_code;
    std::function<void(SimulatedDos&)> setup;
  } cases[] = {
      {"typical run", 0, [](SimulatedDos& dos) {
         AddTypicalRunDisk(dos);
         dos.AddFile("C:\\SHOW\\NOW.ANS", "2 ans");
         dos.AddFile("C:\\SHOW\\NOW.TXT", "2 txt");
       }},
      {"worked example", 0, [](SimulatedDos& dos) { AddWorkedExampleDisk(dos, "c:\\x\\logo"); }},
      {"a long base, named without a drive", 0, [](SimulatedDos& dos) {
         dos.AddFile("C:\\SETS\\1.ANS", "1 ans");
         dos.AddFile("C:\\BBS\\WELCOMES.TXT", "old");
         dos.AddFile("C:\\BBS\\WELCOMES.ANS", "old ans");
         dos.AddFile("C:\\KESTRN.CFG", "\\BBS\\WELCOMESCREEN\r\nC:\\SETS\r\n1\r\n");
       }},
      {"the second setting aside fails", 1, [](SimulatedDos& dos) {
         AddWorkedExampleDisk(dos, "C:\\X\\LOGO");
         dos.PlanFault(DosService::kSetAside, 2, DosFault::Error(dos_code::kAccessDenied));
       }},
      {"the second copy fails", 1, [](SimulatedDos& dos) {
         AddWorkedExampleDisk(dos, "C:\\X\\LOGO");
         dos.PlanFault(DosService::kExecute, 2, DosFault::Error(0x08));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Outcome {
      ExitCode code = 0;
      std::string console;
      std::vector<std::string> file_calls;
      DiskSnapshot disk;
    } outcomes[2];
    for (bool own : {true, false}) {
      SimulatedDos dos;
      dos.InstallCommandInterpreter();
      dos.SetCommandTail(" KESTRN.CFG");
      c.setup(dos);
      dos.SetNamesAreDosOwn(own);
      Outcome& outcome = outcomes[own ? 0 : 1];
      outcome.code = RunKestrion(dos);
      outcome.console = dos.ConsoleOutput();
      for (const DosCall& call : dos.Calls()) {
        if (call.service == DosService::kSetAside || call.service == DosService::kPutBack ||
            call.service == DosService::kExecute) {
          outcome.file_calls.push_back(call.Describe());
        }
      }
      outcome.disk = SnapshotDisk(dos);
    }
    EXPECT_EQ(outcomes[0].code, c.exit_code);
    EXPECT_EQ(outcomes[1].code, c.exit_code);
    EXPECT_EQ(outcomes[0].console, outcomes[1].console);
    EXPECT_EQ(outcomes[0].file_calls, outcomes[1].file_calls);
    EXPECT_EQ(DescribeDifference(outcomes[1].disk, outcomes[0].disk), "");
    EXPECT_FALSE(outcomes[0].file_calls.empty());
  }
}

// An installed file's extension follows the base's own name where the listing
// gives the whole name, and its first dot where DOS cut the base to 8.3.
TEST(InstalledNames, ExtensionAfterTheBase) {
  struct Case {
    std::string_view base, name, extension;
  } cases[] = {
      {"C:\\BBS\\LOGIN", "LOGIN.ANS", ".ANS"},       {"c:\\bbs\\login", "LOGIN", ""},
      {"C:\\BBS\\MY.LOGIN", "MY.LOGIN.ANS", ".ANS"}, {"C:\\BBS\\MY.LOGIN", "MY.LOGIN", ""},
      {"C:\\BBS\\WELCOMESCREEN", "WELCOMES.ANS", ".ANS"},
      {"C:\\BBS\\MY.LOGIN", "MY.LOG", ".LOG"},       {"C:/NOW", "NOW.ASC", ".ASC"},
      {"C:\\BBS\\LOG", "LOGIN.ANS", ".ANS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtensionAfterBase(c.base, c.name), c.extension) << c.base << " " << c.name;
  }
}

TEST_F(WholeRun, ConfigurationShapesAreRewrittenAsThreeLines) {
  struct Case {
    std::string stored;
    std::string rewritten;
  } cases[] = {
      {"", "\r\n\\\r\n1\r\n"},
      {"C:\\T", "C:\\T\r\n\\\r\n1\r\n"},
      {"C:\\T\r\nC:\\S\r\n", "C:\\T\r\nC:\\S\\\r\n1\r\n"},
      {"C:\\T\r\nC:\\S\\\r\n1\r\nfour\r\nfive", "C:\\T\r\nC:\\S\\\r\n1\r\n"},
      {"C:\\T\nC:\\S\n1\n", "C:\\T\r\nC:\\S\\\r\n1\r\n"},
      {"\xEF\xBB\xBF" "C:\\T\nC:\\S\n", "C:\\T\r\nC:\\S\\\r\n1\r\n"},
      {"C:\\T\rC:\\S\r7", "C:\\T\r\nC:\\S\\\r\n1\r\n"},
      {"C:\\T\r\nC:\\S\r\n\x1A" "5\r\n", "C:\\T\r\nC:\\S\\\r\n1\r\n"},
      {"C:\\T\x1A\r\nC:\\S\r\n", "C:\\T\r\n\\\r\n1\r\n"},
      {std::string(1, '\0') + "\xe9\r\nC:/S\r\n \r\n", std::string(1, '\0') + "\xe9\r\nC:/S\\\r\n1\r\n"},
      {"T\r\nS \r\n", "T\r\nS \\\r\n1\r\n"},
  };
  for (const Case& c : cases) {
    SimulatedDos run_dos;
    run_dos.InstallCommandInterpreter();
    run_dos.SetCommandTail("KESTRN.CFG");
    run_dos.AddDirectory("C:\\S");
    run_dos.AddDirectory("C:\\S ");
    run_dos.AddFile("C:\\KESTRN.CFG", c.stored);
    EXPECT_EQ(RunKestrion(run_dos), 0) << c.stored.substr(0, 40);
    EXPECT_EQ(run_dos.FileBytes("C:\\KESTRN.CFG"), c.rewritten) << c.stored.substr(0, 40);
  }
}

// A line longer than a text can be fails while it is read; one of exactly the
// limit is read, but the first text built from it is too long.
TEST_F(WholeRun, OverlongLinesFailWithFifteen) {
  for (std::string stored : {std::string(kTextLimit + 1, 'L'),
                             "T\r\n" + std::string(kTextLimit, 'S') + "\r\n1\r\n",
                             std::string(kTextLimit, 'T') + "\r\nS\\\r\n1\r\n"}) {
    SimulatedDos run_dos;
    run_dos.SetCommandTail("KESTRN.CFG");
    run_dos.AddFile("C:\\S\\1.A", "a");
    run_dos.AddFile("C:\\KESTRN.CFG", stored);
    EXPECT_EQ(RunKestrion(run_dos), 1);
    EXPECT_EQ(run_dos.ConsoleOutput(), kBanner + GeneralMessage(" 15"));
    EXPECT_EQ(run_dos.FileBytes("C:\\KESTRN.CFG"), stored);
  }
}

TEST_F(WholeRun, EachPhaseEndsItsOwnWay) {
  dos.AddFile("C:\\KESTRN.CFG", "C:\\T\r\nC:\\S\r\n1\r\n");
  // No phase yet: the console channel's own record cannot be had.
  {
    SimulatedDos run_dos;
    run_dos.SetCommandTail("KESTRN.CFG");
    run_dos.PlanFault(DosService::kClaimTextMemory, 1, DosFault::NoMemory());
    EXPECT_EQ(RunKestrion(run_dos), 0);
    EXPECT_EQ(run_dos.ConsoleOutput(), "");
    EXPECT_EQ(run_dos.DisplayOutput(), "Error 7 at pgm-ctr: 400");
  }
  // Opening the configuration: the drive is not ready during the first read.
  dos.PlanFault(DosService::kRead, 1, DosFault::Critical(critical_code::kDriveNotReady));
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(dos.ConsoleOutput(), kMissing);
  EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), "C:\\T\r\nC:\\S\r\n1\r\n");
}

TEST_F(WholeRun, FailureWhileWorkingEndsWithTheGeneralMessage) {
  dos.AddFile("C:\\S\\1.A", "a");
  dos.AddFile("C:\\T.A", "old");
  dos.AddFile("C:\\KESTRN.CFG", "C:\\T\r\nC:\\S\r\n1\r\n");
  dos.PlanFault(DosService::kSetAside, 1, DosFault::Critical(critical_code::kWriteProtected));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner + GeneralMessage(" 70"));
  EXPECT_EQ(dos.FileBytes("C:\\T.A"), "old");
  EXPECT_TRUE(dos.Executions().empty());
}

TEST_F(WholeRun, DosTwoReportsByItsOwnCodes) {
  dos.SetVersion(2, 10);
  dos.AddFile("C:\\S\\1.A", "a");
  dos.AddFile("C:\\T.A", "old");
  dos.AddFile("C:\\KESTRN.CFG", "C:\\T\r\nC:\\S\r\n1\r\n");
  dos.PlanFault(DosService::kSetAside, 1, DosFault::Error(dos_code::kLockViolation, 0x1F));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner + GeneralMessage(" 70"));
}

TEST_F(WholeRun, HighNumbersGoToTheReport) {
  dos.AddFile("C:\\S\\1.A", "a");
  dos.AddFile("C:\\KESTRN.CFG", "C:\\T\r\nC:\\S\r\n1\r\n");
  dos.PlanFault(DosService::kExecute, 1, DosFault::Error(dos_code::kInvalidEnvironment));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner + kMoving);
  EXPECT_EQ(dos.DisplayOutput(), "Error 241 at pgm-ctr: 880");
  EXPECT_EQ(dos.OpenHandleCount(), 0u);
}

TEST_F(WholeRun, HeldBackOverflowIsShownInPlaceOfTheNextFailure) {
  dos.AddDirectory("C:\\S");
  dos.AddFile("C:\\KESTRN.CFG", "C:\\T\r\nC:\\S\r\n40000\r\n", 0x01);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner + kMoving + kUpdating + GeneralMessage(" 6"));

  SimulatedDos writable;
  writable.SetCommandTail("KESTRN.CFG");
  writable.AddDirectory("C:\\S");
  writable.AddFile("C:\\KESTRN.CFG", "C:\\T\r\nC:\\S\r\n40000\r\n");
  EXPECT_EQ(RunKestrion(writable), 0);
  EXPECT_EQ(writable.ConsoleOutput(), kBanner + kMoving + kUpdating + kCompleted + "40000\r\n");
  EXPECT_EQ(writable.FileBytes("C:\\KESTRN.CFG"), "C:\\T\r\nC:\\S\\\r\n1\r\n");
}

TEST_F(WholeRun, FailureInsideAHandlerGoesToTheReport) {
  RunState run(dos);
  run.errors.phase = ErrorPhase::kGeneralErrorHandler;
  run.errors.handler_running = true;
  EXPECT_EQ(DispatchError(run, RaisedError{57, channel_place::kWriteText, ""}), 0);
  EXPECT_EQ(dos.DisplayOutput(), "Error 57 at pgm-ctr: 600");
  EXPECT_EQ(dos.ConsoleOutput(), "");
  // The console channel is not open, so the handler's own line fails there.
  RunState fresh(dos);
  fresh.errors.phase = ErrorPhase::kMissingConfigHandler;
  EXPECT_EQ(DispatchError(fresh, RaisedError{53, channel_place::kOpenChannelFile, ""}), 0);
  EXPECT_EQ(dos.DisplayOutput(), "Error 57 at pgm-ctr: 600Error 52 at pgm-ctr: 600");
}

TEST_F(WholeRun, ConfigurationThatVanishedIsCreatedAgain) {
  dos.AddFile("C:\\S\\1.A", "a");
  dos.AddFile("C:\\KESTRN.CFG", "C:\\T\r\nC:\\S\r\n1\r\n");
  dos.SetInterpreter([](SimulatedDos& sim, const ExecutedCommand& command) {
    ASSERT_FALSE(sim.Delete("C:\\KESTRN.CFG").failed);
    sim.RunBuiltInInterpreter(command.tail);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), "C:\\T\r\nC:\\S\\\r\n1\r\n");
  EXPECT_EQ(dos.Attributes("C:\\KESTRN.CFG"), 0) << "created as an ordinary file";
}

TEST_F(WholeRun, StartUpRefusals) {
  dos.SetVersion(1, 10);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(dos.ConsoleOutput(), "No DOS 2.0+");
  SimulatedDos small;
  small.SetLargestMemoryBlock(5304);
  EXPECT_EQ(RunKestrion(small), 0);
  EXPECT_EQ(small.ConsoleOutput(), "Program too big");
  // A host that needs more asks for more.
  SimulatedDos needs_more;
  needs_more.SetLargestMemoryBlock(9000);
  EXPECT_EQ(RunKestrion(needs_more, {.paragraphs_needed = 9001}), 0);
  EXPECT_EQ(needs_more.ConsoleOutput(), "Program too big");
  EXPECT_EQ(small.CallCount(), 0u);
}

TEST_F(WholeRun, CommandTailForms) {
  struct Case {
    std::string tail;
    ExitCode expected;
  } cases[] = {{"   a.cfg   ", 0}, {"A\tB", 0}, {"a.cfg b", 3}, {"", 3}, {"    ", 3}};
  for (const Case& c : cases) {
    SimulatedDos run_dos;
    run_dos.AddFile("C:\\A.CFG", "");
    run_dos.AddFile("C:\\A\tB", "");
    run_dos.SetCommandTail(c.tail);
    EXPECT_EQ(RunKestrion(run_dos), c.expected) << c.tail;
  }
}

TEST_F(WholeRun, CommandPathsAreQuotedOrRefused) {
  dos.AddFile("C:\\MY SETS\\1.A", "a");
  dos.AddFile("C:\\KESTRN.CFG", "C:\\T&U\r\nC:\\MY SETS\r\n1\r\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Tails(), std::vector<std::string>{"/C copy \"C:\\MY SETS\\1.A\" \"C:\\T&U.A\" > nul"});
  EXPECT_EQ(dos.FileBytes("C:\\T&U.A"), "a");

  SimulatedDos quoted;
  quoted.InstallCommandInterpreter();
  quoted.SetCommandTail("KESTRN.CFG");
  quoted.AddFile("C:\\S\\1.A", "a");
  quoted.AddFile("C:\\KESTRN.CFG", "C:\\T\" & del x\r\nC:\\S\r\n1\r\n");
  EXPECT_EQ(RunKestrion(quoted), 1);
  EXPECT_EQ(quoted.ConsoleOutput(), kBanner + GeneralMessage(" 5"));
  EXPECT_TRUE(quoted.Executions().empty());
}

// The three tables whole: kcommand takes either separator and any length;
// cmd.exe and COMMAND.COM read "/" as a switch; cmd.exe takes paths below
// MAX_PATH, COMMAND.COM 124 bytes of command.
TEST(InterpreterTables, EachInterpretersOwn) {
  EXPECT_EQ(testing::TableText(kKcommandSyntax), testing::kKcommandTable);
  EXPECT_EQ(testing::TableText(kCmdExeSyntax), testing::kCmdExeTable);
  EXPECT_EQ(testing::TableText(kCommandComSyntax), testing::kCommandComTable);
}

// The signs that each interpreter acts on: kcommand parts words at blanks;
// cmd.exe also joins files at "+", parts words at "," ";" "=" and expands "%"
// even inside quotes; COMMAND.COM knows no quotes and takes 124 bytes of command.
TEST_F(WholeRun, CommandPathsFollowTheInterpretersSyntax) {
  struct Case {
    std::string target_base;
    std::string kcommand, cmd_exe, command_com;  // the target as written; empty: refused with 5
  } cases[] = {
      {"C:\\PLAIN", "C:\\PLAIN.A", "C:\\PLAIN.A", "C:\\PLAIN.A"},
      // A byte above 7Fh is a letter of a code page to every interpreter.
      {"C:\\\x82T", "C:\\\x82T.A", "C:\\\x82T.A", "C:\\\x82T.A"},
      {"C:\\A+B", "C:\\A+B.A", "\"C:\\A+B.A\"", ""},
      {"C:\\A,B", "C:\\A,B.A", "\"C:\\A,B.A\"", ""},
      {"C:\\A;B", "C:\\A;B.A", "\"C:\\A;B.A\"", ""},
      {"C:\\A=B", "C:\\A=B.A", "\"C:\\A=B.A\"", ""},
      {"C:\\A&B", "\"C:\\A&B.A\"", "\"C:\\A&B.A\"", "C:\\A&B.A"},
      {"C:\\P%OS%Q", "C:\\P%OS%Q.A", "", "C:\\P%OS%Q.A"},
      {"C:\\P Q%", "\"C:\\P Q%.A\"", "", ""},
      {"C:\\" + std::string(100, 'L'), "C:\\" + std::string(100, 'L') + ".A",
       "C:\\" + std::string(100, 'L') + ".A", ""},
      // cmd.exe takes no path of MAX_PATH (260 with its terminator) or more.
      {"C:\\" + std::string(254, 'L'), "C:\\" + std::string(254, 'L') + ".A",
       "C:\\" + std::string(254, 'L') + ".A", ""},
      {"C:\\" + std::string(255, 'L'), "C:\\" + std::string(255, 'L') + ".A", "", ""},
      // A "/" would be a switch to cmd.exe and COMMAND.COM.
      {"C:/T", "C:/T.A", "C:\\T.A", "C:\\T.A"},
      {"C:/P Q", "\"C:/P Q.A\"", "\"C:\\P Q.A\"", ""},
  };
  for (const Case& c : cases) {
    for (auto [syntax, target] : {std::pair{kKcommandSyntax, c.kcommand},
                                  std::pair{kCmdExeSyntax, c.cmd_exe},
                                  std::pair{kCommandComSyntax, c.command_com}}) {
      SimulatedDos run_dos;
      run_dos.InstallCommandInterpreter();
      run_dos.SetInterpreterSyntax(syntax);
      run_dos.SetCommandTail("KESTRN.CFG");
      run_dos.AddFile("C:\\S\\1.A", "a");
      run_dos.AddFile("C:\\KESTRN.CFG", c.target_base + "\r\nC:\\S\r\n1\r\n");
      ExitCode code = RunKestrion(run_dos);
      if (target.empty()) {
        EXPECT_EQ(code, 1) << c.target_base;
        EXPECT_EQ(run_dos.ConsoleOutput(), kBanner + GeneralMessage(" 5")) << c.target_base;
        EXPECT_TRUE(run_dos.Executions().empty()) << c.target_base;
      } else {
        EXPECT_EQ(code, 0) << c.target_base << " as " << target;
        ASSERT_EQ(run_dos.Executions().size(), 1u) << c.target_base;
        EXPECT_EQ(run_dos.Executions()[0].tail, "/C copy C:\\S\\1.A " + target + " > nul");
      }
    }
  }
}

// The copy command at COMMAND.COM's limit: 124 bytes after "/C " are taken,
// one more is refused before anything is deleted. The other interpreters take
// the longer one too.
TEST_F(WholeRun, CommandLengthAtTheInterpretersLimit) {
  const std::string target_base = "C:\\" + [] {
    std::string deep;
    for (int i = 0; i < 10; ++i) deep += "D2345678\\";
    return deep;
  }() + "NOWSCRN1";
  struct Case {
    InterpreterSyntax syntax;
    std::string source_directory;  // the command is 122 bytes and this one's length
    bool taken;
  } cases[] = {
      {kCommandComSyntax, "SS", true},  {kCommandComSyntax, "SSS", false},
      {kCmdExeSyntax, "SSS", true},     {kKcommandSyntax, "SSS", true},
  };
  for (const Case& c : cases) {
    SimulatedDos run_dos;
    run_dos.InstallCommandInterpreter();
    run_dos.SetInterpreterSyntax(c.syntax);
    run_dos.SetCommandTail("KESTRN.CFG");
    run_dos.AddFile("C:\\" + c.source_directory + "\\1.A", "new");
    run_dos.AddFile(target_base + ".A", "old");
    const std::string config = target_base + "\r\nC:\\" + c.source_directory + "\r\n1\r\n";
    run_dos.AddFile("C:\\KESTRN.CFG", config);
    const std::string command =
        "copy C:\\" + c.source_directory + "\\1.A " + target_base + ".A > nul";
    ExitCode code = RunKestrion(run_dos);
    if (c.taken) {
      EXPECT_EQ(code, 0) << command.size();
      EXPECT_EQ(run_dos.ConsoleOutput(), kBanner + kMoving + kUpdating + kCompleted + "1\r\n");
      ASSERT_EQ(run_dos.Executions().size(), 1u) << command.size();
      EXPECT_EQ(run_dos.Executions()[0].tail, "/C " + command);
      EXPECT_EQ(run_dos.FileBytes(target_base + ".A"), "new");
    } else {
      EXPECT_EQ(code, 1) << command.size();
      EXPECT_EQ(run_dos.ConsoleOutput(), kBanner + GeneralMessage(" 5")) << command.size();
      EXPECT_TRUE(run_dos.Executions().empty()) << command.size();
      EXPECT_EQ(run_dos.FileBytes(target_base + ".A"), "old");
      EXPECT_EQ(run_dos.FileBytes("C:\\KESTRN.CFG"), config);
    }
    EXPECT_EQ(command.size(), 122 + c.source_directory.size());
  }
}

// Each separator of both paths is written as the interpreter's own: DOS's file
// calls found the files by either, and kcommand takes either as it stands.
TEST_F(WholeRun, CommandSeparatorsAreTheInterpretersOwn) {
  struct Case {
    std::string target_base, screen_directory;
    std::string kcommand, cmd_exe_and_command_com;  // the whole tail
  } cases[] = {
      {"C:\\NOW", "C:/SETS", "/C copy C:/SETS\\1.A C:\\NOW.A > nul",
       "/C copy C:\\SETS\\1.A C:\\NOW.A > nul"},
      {"C:/NOW", "C:\\SETS", "/C copy C:\\SETS\\1.A C:/NOW.A > nul",
       "/C copy C:\\SETS\\1.A C:\\NOW.A > nul"},
      {"C:/BBS/NOW", "C:/SETS", "/C copy C:/SETS\\1.A C:/BBS/NOW.A > nul",
       "/C copy C:\\SETS\\1.A C:\\BBS\\NOW.A > nul"},
  };
  for (const Case& c : cases) {
    for (auto [syntax, tail] : {std::pair{kKcommandSyntax, c.kcommand},
                                std::pair{kCmdExeSyntax, c.cmd_exe_and_command_com},
                                std::pair{kCommandComSyntax, c.cmd_exe_and_command_com}}) {
      SimulatedDos run_dos;
      run_dos.InstallCommandInterpreter();
      run_dos.SetInterpreterSyntax(syntax);
      run_dos.SetCommandTail("KESTRN.CFG");
      run_dos.AddFile("C:\\SETS\\1.A", "a");
      run_dos.AddFile("C:\\BBS\\NOW.A", "old");
      run_dos.AddFile("C:\\NOW.A", "old");
      run_dos.AddFile("C:\\KESTRN.CFG", c.target_base + "\r\n" + c.screen_directory + "\r\n1\r\n");
      EXPECT_EQ(RunKestrion(run_dos), 0) << tail;
      EXPECT_EQ(run_dos.ConsoleOutput(), kBanner + kMoving + kUpdating + kCompleted + "1\r\n") << tail;
      ASSERT_EQ(run_dos.Executions().size(), 1u) << tail;
      EXPECT_EQ(run_dos.Executions()[0].tail, tail);
      std::string installed = c.target_base.starts_with("C:/BBS") ? "C:\\BBS\\NOW.A" : "C:\\NOW.A";
      EXPECT_EQ(run_dos.FileBytes(installed), "a") << tail;
    }
  }
}

TEST_F(WholeRun, InterpreterComesFromTheFirstComspecEntry) {
  dos.AddFile("C:\\S\\1.A", "a");
  dos.AddFile("C:\\KESTRN.CFG", "C:\\T\r\nC:\\S\r\n1\r\n");
  dos.AddFile("C:\\DOS\\SHELL.COM", "");
  dos.SetEnvironment({"comspec=C:\\NOPE", "PATH=C:\\", "COMSPEC=   C:\\DOS\\SHELL.COM",
                      "COMSPEC=C:\\COMMAND.COM"});
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(dos.Executions().size(), 1u);
  EXPECT_EQ(dos.Executions()[0].program, "C:\\DOS\\SHELL.COM");
}

}  // namespace
}  // namespace kestrion
