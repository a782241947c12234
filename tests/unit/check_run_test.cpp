// kestrn --check on the simulated DOS: the same reading, listing and checks as
// a run, then the plan in place of the run's steps, and never a call that
// would change anything.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "run/channels/channel_places.h"
#include "run/program.h"
#include "shared/console_texts.h"
#include "support/disk_snapshot.h"
#include "support/example_disks.h"
#include "support/simulated_dos.h"

namespace kestrion {
namespace {

using testing::GeneralMessage;
using testing::kBanner;
using testing::kUsage;

const std::string kChecked = "Checked: a run would do the above.  Nothing was changed.\r\n";

// Every call of the log, from the call at index from on, that would change a
// disk, a file or a device, or run a program: a check makes none.
std::vector<std::string> ChangingCalls(const SimulatedDos& dos, std::size_t from = 0) {
  std::vector<std::string> changing;
  for (std::size_t i = from; i < dos.Calls().size(); ++i) {
    const DosCall& call = dos.Calls()[i];
    bool opens_for_writing = call.service == DosService::kOpen &&
                             dos.CallPlaces()[i] == channel_place::kOpenFileForOutput;
    switch (call.service) {
      case DosService::kCreate:
      case DosService::kSetRawMode:
      case DosService::kWrite:
      case DosService::kDelete:
      case DosService::kExecute:
      case DosService::kCreateReplacement:
      case DosService::kCommitReplacement:
      case DosService::kDiscardReplacement:
      case DosService::kSetAside:
      case DosService::kPutBack:
      case DosService::kRemoveSetAside:
        changing.push_back(call.Describe());
        break;
      default:
        if (opens_for_writing) changing.push_back(call.Describe() + " for writing");
    }
  }
  return changing;
}

// The worked example's board, with the interpreter and the command tail given.
void AddWorkedBoard(SimulatedDos& dos, std::string_view target_base, std::string tail) {
  dos.InstallCommandInterpreter();
  dos.SetCommandTail(std::move(tail));
  AddWorkedExampleDisk(dos, target_base);
}

// The plan names exactly what the run that follows does: the files it sets
// aside (and deletes), the commands it gives the interpreter, the number it
// writes.
TEST(CheckRun, AGoodBoardsPlanIsWhatTheRunThenDoes) {
  struct Case {
    std::string target_base;
    std::string plan;
  } cases[] = {
      {"C:\\X\\LOGO",
       "Set 2 in C:\\SETS\\\r\n"
       "Delete C:\\X\\LOGO.ANS\r\n"
       "Delete C:\\X\\LOGO.TXT\r\n"
       "Delete C:\\X\\LOGO\r\n"
       "Copy by C:\\COMMAND.COM:\r\n"
       "  copy C:\\SETS\\2.ANS C:\\X\\LOGO.ANS > nul\r\n"
       "  copy C:\\SETS\\2.ASC C:\\X\\LOGO.ASC > nul\r\n"
       "  copy C:\\SETS\\2 C:\\X\\LOGO > nul\r\n"
       "Next set 1\r\n"},
      {"c:\\x\\logo",
       "Set 2 in C:\\SETS\\\r\n"
       "Delete c:\\x\\LOGO.ANS\r\n"
       "Delete c:\\x\\LOGO.TXT\r\n"
       "Delete c:\\x\\LOGO\r\n"
       "Copy by C:\\COMMAND.COM:\r\n"
       "  copy C:\\SETS\\2.ANS c:\\x\\logo.ANS > nul\r\n"
       "  copy C:\\SETS\\2.ASC c:\\x\\logo.ASC > nul\r\n"
       "  copy C:\\SETS\\2 c:\\x\\logo > nul\r\n"
       "Next set 1\r\n"},
  };
  for (const Case& c : cases) {
    SimulatedDos dos;
    AddWorkedBoard(dos, c.target_base, "--check KESTRN.CFG");
    DiskSnapshot before = SnapshotDisk(dos);
    EXPECT_EQ(RunKestrion(dos), 0) << c.target_base;
    EXPECT_EQ(dos.ConsoleOutput(), kBanner + c.plan + kChecked);
    EXPECT_EQ(dos.DiagnosticOutput(), "");
    EXPECT_EQ(ChangingCalls(dos), std::vector<std::string>{});
    EXPECT_EQ(DescribeDifference(before, SnapshotDisk(dos)), "");
    EXPECT_EQ(dos.OpenHandleCount(), 0u);

    // The run on the same disk, as its log tells it, in the plan's words.
    SimulatedDos run;
    AddWorkedBoard(run, c.target_base, "KESTRN.CFG");
    ASSERT_EQ(RunKestrion(run), 0);
    std::string done = "Set 2 in C:\\SETS\\\r\n";
    for (const DosCall& call : run.Calls()) {
      if (call.service == DosService::kSetAside) done += "Delete " + call.subject + "\r\n";
    }
    done += "Copy by " + run.Executions().front().program + ":\r\n";
    for (const ExecutedCommand& command : run.Executions()) {
      done += "  " + command.tail.substr(std::string("/C ").size()) + "\r\n";
    }
    std::string rewritten = *run.FileBytes("C:\\KESTRN.CFG");
    done += "Next set " + rewritten.substr(rewritten.rfind('\n', rewritten.size() - 3) + 1);
    EXPECT_EQ(done, c.plan);
  }
}

// A set without files: the plan says so, with the run's warning.
TEST(CheckRun, ASetWithoutFilesPlansNothingButTheNextNumber) {
  SimulatedDos dos;
  AddWorkedBoard(dos, "C:\\X\\LOGO", "--check KESTRN.CFG");
  dos.AddFile("C:\\KESTRN.CFG", "C:\\X\\LOGO\r\nC:\\SETS\r\n19\r\n");
  DiskSnapshot before = SnapshotDisk(dos);
  EXPECT_EQ(RunKestrion(dos), 0);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner +
                                     "Set 19 in C:\\SETS\\: no file, so nothing is installed\r\n"
                                     "Next set 20\r\n" +
                                     kChecked);
  EXPECT_EQ(dos.DiagnosticOutput(),
            "kestrn: warning: no file of set 19 in C:\\SETS\\: nothing installed, the installed "
            "screen stays\n");
  EXPECT_EQ(ChangingCalls(dos), std::vector<std::string>{});
  EXPECT_EQ(DescribeDifference(before, SnapshotDisk(dos)), "");
}

// Every mistake that a run refuses before it deletes anything: the check gives
// the run's console, diagnostic and exit code, and changes nothing. Where the
// two differ, by the rule, the case says how.
TEST(CheckRun, EveryMistakeARunRefusesIsTheChecksToo) {
  struct Case {
    std::string label;
    std::function<void(SimulatedDos&)> setup;  // on the worked example's board
    std::string console;                       // after the banner
    ExitCode exit_code;
    std::string check_diagnostic = "";  // where the check's differs from the run's
    ExitCode check_exit_code = -1;      // where the check's differs from the run's
  } cases[] = {
      {"the configuration is missing",
       [](SimulatedDos& dos) { ASSERT_FALSE(dos.Delete("C:\\KESTRN.CFG").failed); },
       testing::kMissingLine, 2},
      {"the configuration's directory is missing",
       [](SimulatedDos& dos) { dos.SetCommandTail("C:\\NODIR\\KESTRN.CFG"); },
       testing::kMissingLine, 2},
      {"a wildcard in the configuration's name",
       [](SimulatedDos& dos) { dos.SetCommandTail("K*.CFG"); }, testing::kMissingLine, 2},
      {"an output device as the configuration",
       [](SimulatedDos& dos) { dos.SetCommandTail("NULL:"); }, testing::kMissingLine, 2},
      {"the keyboard as the configuration",
       [](SimulatedDos& dos) { dos.SetCommandTail("KYBD:"); }, GeneralMessage(" 54"), 1},
      {"a serial device as the configuration: the report, which stops a check",
       [](SimulatedDos& dos) { dos.SetCommandTail("COM2:"); }, "", 0, "", 1},
      {"another run holds the lock",
       [](SimulatedDos& dos) { dos.LockElsewhere("C:\\KESTRN.CFG"); }, GeneralMessage(" 70"), 1,
       "kestrn: reading the configuration: #5 KESTRN.CFG once DOS error 21h (error 70)\n"},
      {"a line too long", [](SimulatedDos& dos) {
         dos.AddFile("C:\\KESTRN.CFG", std::string(kTextLimit + 1, 'L'));
       }, GeneralMessage(" 15"), 1},
      {"no COMSPEC", [](SimulatedDos& dos) { dos.SetEnvironment({"PATH=C:\\"}); },
       GeneralMessage(" 5"), 1},
      {"COMSPEC names no file",
       [](SimulatedDos& dos) { dos.SetEnvironment({"COMSPEC=C:\\NONE.COM"}); },
       GeneralMessage(" 53"), 1},
      {"COMSPEC in no directory",
       [](SimulatedDos& dos) { dos.SetEnvironment({"COMSPEC=C:\\NODIR\\COMMAND.COM"}); },
       GeneralMessage(" 76"), 1},
      {"COMSPEC names a device", [](SimulatedDos& dos) { dos.SetEnvironment({"COMSPEC=NUL"}); },
       GeneralMessage(" 75"), 1},
      {"COMSPEC names no program",
       [](SimulatedDos& dos) { dos.SetEnvironment({"COMSPEC=C:\\X\\LOGO.TXT"}); },
       GeneralMessage(" 51"), 1},
      {"a command that cannot be built",
       [](SimulatedDos& dos) { dos.AddFile("C:\\KESTRN.CFG", "C:\\X\\LO\"GO\r\nC:\\SETS\r\n2\r\n"); },
       GeneralMessage(" 5"), 1},
      {"a command longer than COMMAND.COM takes",
       [](SimulatedDos& dos) {
         dos.SetInterpreterSyntax(kCommandComSyntax);
         dos.AddFile("C:\\KESTRN.CFG", "C:\\" + std::string(100, 'L') + "\r\nC:\\SETS\r\n2\r\n");
       },
       GeneralMessage(" 5"), 1},
      {"a wildcard in the number",
       [](SimulatedDos& dos) { dos.AddFile("C:\\KESTRN.CFG", "C:\\X\\LOGO\r\nC:\\SETS\r\n2*\r\n"); },
       GeneralMessage(" 64"), 1},
      {"a separator in the number",
       [](SimulatedDos& dos) {
         dos.AddFile("C:\\KESTRN.CFG", "C:\\X\\LOGO\r\nC:\\SETS\r\n..\\2\r\n");
       },
       GeneralMessage(" 64"), 1},
      {"a set of 256 files",
       [](SimulatedDos& dos) {
         for (int i = 0; i < 254; ++i) dos.AddFile("C:\\SETS\\2." + std::to_string(i), "x");
       },
       GeneralMessage(" 14"), 1},
      {"the sets' directory is missing",
       [](SimulatedDos& dos) {
         dos.AddFile("C:\\KESTRN.CFG", "C:\\X\\LOGO\r\nC:\\NOSETS\r\n2\r\n");
       },
       GeneralMessage(" 76"), 1},
      {"the target's directory is missing",
       [](SimulatedDos& dos) {
         dos.AddFile("C:\\KESTRN.CFG", "C:\\NODIR\\LOGO\r\nC:\\SETS\r\n2\r\n");
       },
       GeneralMessage(" 76"), 1},
      {"a listing fails on the disk",
       [](SimulatedDos& dos) {
         dos.PlanFault(DosService::kFindNext, 1, DosFault::Critical(critical_code::kDriveNotReady));
       },
       GeneralMessage(" 71"), 1},
      {"a read-only installed file",
       [](SimulatedDos& dos) { dos.SetAttributes("C:\\X\\LOGO.TXT", dos_attribute::kReadOnly); },
       GeneralMessage(" 75"), 1},
      {"the set's own files as target",
       [](SimulatedDos& dos) { dos.AddFile("C:\\KESTRN.CFG", "C:\\SETS\\2\r\nC:\\SETS\r\n2\r\n"); },
       GeneralMessage(" 75"), 1},
      {"another set's file as an installed file",
       [](SimulatedDos& dos) {
         dos.AddFile("C:\\KESTRN.CFG", "c:\\x\\..\\sets\\20\r\nC:\\SETS\\\r\n2\r\n");
       },
       GeneralMessage(" 75"), 1},
      {"the configuration as an installed file",
       [](SimulatedDos& dos) { dos.AddFile("C:\\KESTRN.CFG", "C:\\KESTRN\r\nC:\\SETS\r\n2\r\n"); },
       GeneralMessage(" 75"), 1},
      {"the interpreter as an installed file",
       [](SimulatedDos& dos) { dos.AddFile("C:\\KESTRN.CFG", "C:\\COMMAND\r\nC:\\SETS\r\n2\r\n"); },
       GeneralMessage(" 75"), 1},
      {"a hidden file where a copy lands",
       [](SimulatedDos& dos) { dos.AddFile("C:\\X\\LOGO.ASC", "hidden", dos_attribute::kHidden); },
       GeneralMessage(" 75"), 1},
      {"a directory where a copy lands",
       [](SimulatedDos& dos) { dos.AddDirectory("C:\\X\\LOGO.ASC"); }, GeneralMessage(" 75"), 1},
  };
  for (const Case& c : cases) {
    SimulatedDos run;
    AddWorkedBoard(run, "C:\\X\\LOGO", "KESTRN.CFG");
    c.setup(run);
    SimulatedDos check;
    AddWorkedBoard(check, "C:\\X\\LOGO", "KESTRN.CFG");
    c.setup(check);
    check.SetCommandTail("--check " + check.GetCommandTail());
    DiskSnapshot before = SnapshotDisk(check);
    const std::size_t set_up = check.CallCount();

    EXPECT_EQ(RunKestrion(run), c.exit_code) << c.label;
    EXPECT_EQ(run.ConsoleOutput(), kBanner + c.console) << c.label;
    EXPECT_NE(run.DiagnosticOutput(), "") << c.label;
    EXPECT_EQ(RunKestrion(check), c.check_exit_code < 0 ? c.exit_code : c.check_exit_code)
        << c.label;
    EXPECT_EQ(check.ConsoleOutput(), run.ConsoleOutput()) << c.label;
    EXPECT_EQ(check.DisplayOutput(), run.DisplayOutput()) << c.label;
    EXPECT_EQ(check.DiagnosticOutput(),
              c.check_diagnostic.empty() ? run.DiagnosticOutput() : c.check_diagnostic)
        << c.label;
    EXPECT_EQ(ChangingCalls(check, set_up), std::vector<std::string>{}) << c.label;
    EXPECT_EQ(DescribeDifference(before, SnapshotDisk(check)), "") << c.label;
    EXPECT_EQ(check.OpenHandleCount(), 0u) << c.label;
  }
}

// Whatever call of a check fails, and however, the check changes nothing and
// ends with a message and exit code of its own.
TEST(CheckRun, AFailureAtAnyCallChangesNothing) {
  SimulatedDos clean;
  AddWorkedBoard(clean, "C:\\X\\LOGO", "--check KESTRN.CFG");
  ASSERT_EQ(RunKestrion(clean), 0);
  const std::vector<DosFault> memory_faults = {DosFault::NoMemory(), DosFault::NoRoom()};
  const std::vector<DosFault> service_faults = {DosFault::Error(dos_code::kAccessDenied),
                                                DosFault::Error(dos_code::kFileNotFound),
                                                DosFault::Critical(critical_code::kGeneralFailure)};
  for (std::size_t k = 1; k <= clean.CallCount(); ++k) {
    bool memory = clean.Calls()[k - 1].service == DosService::kClaimTextMemory;
    for (const DosFault& fault : memory ? memory_faults : service_faults) {
      SimulatedDos dos;
      AddWorkedBoard(dos, "C:\\X\\LOGO", "--check KESTRN.CFG");
      DiskSnapshot before = SnapshotDisk(dos);
      dos.PlanFault(k, fault);
      ExitCode code = RunKestrion(dos);
      const std::string& console = dos.ConsoleOutput();
      std::string at = "call " + std::to_string(k) + " (" + clean.Calls()[k - 1].Describe() + ")";
      EXPECT_EQ(ChangingCalls(dos), std::vector<std::string>{}) << at;
      EXPECT_EQ(DescribeDifference(before, SnapshotDisk(dos)), "") << at;
      EXPECT_EQ(dos.OpenHandleCount(), 0u) << at;
      if (code == 0) {
        EXPECT_TRUE(console.ends_with(kChecked)) << at << "\n" << console;
      } else if (code == 1) {
        EXPECT_TRUE(console.ends_with(testing::GeneralMessage("")) ||
                    !dos.DisplayOutput().empty())
            << at << "\n" << console;
      } else {
        EXPECT_EQ(code, 2) << at;
        EXPECT_EQ(console, kBanner + testing::kMissingLine) << at;
      }
    }
  }
}

// "--check" and one name, on every host; "/CHECK" in any case where options
// begin with a slash. Anything else with the check's word is a wrong command
// line.
TEST(CheckRun, TheCommandLinesOfACheck) {
  struct Case {
    std::string tail;
    bool slash_options;
    std::string console;  // after the banner, or the whole usage screen
    ExitCode exit_code;
  } cases[] = {
      {"--check KESTRN.CFG", false, "plan", 0},
      {"   --check    KESTRN.CFG   ", false, "plan", 0},
      {"--check KESTRN.CFG", true, "plan", 0},
      {"/CHECK KESTRN.CFG", true, "plan", 0},
      {" /check kestrn.cfg", true, "plan", 0},
      {"/Check KESTRN.CFG", true, "plan", 0},
      {"/CHECK KESTRN.CFG", false, kUsage, 3},
      {"--check", false, kUsage, 3},
      {"  --check  ", false, kUsage, 3},
      {"/CHECK", true, kUsage, 3},
      {"--check KESTRN.CFG KESTRN.CFG", false, kUsage, 3},
      {"--CHECK KESTRN.CFG", true, kUsage, 3},
      {"KESTRN.CFG --check", false, kUsage, 3},
      {"--check --help", false, kBanner + testing::kMissingLine, 2},
      {"--check --version", true, kBanner + testing::kMissingLine, 2},
  };
  const std::string kPlan =
      kBanner +
      "Set 2 in C:\\SETS\\\r\nDelete C:\\X\\LOGO.ANS\r\nDelete C:\\X\\LOGO.TXT\r\n"
      "Delete C:\\X\\LOGO\r\nCopy by C:\\COMMAND.COM:\r\n"
      "  copy C:\\SETS\\2.ANS C:\\X\\LOGO.ANS > nul\r\n"
      "  copy C:\\SETS\\2.ASC C:\\X\\LOGO.ASC > nul\r\n  copy C:\\SETS\\2 C:\\X\\LOGO > nul\r\n"
      "Next set 1\r\n" +
      kChecked;
  for (const Case& c : cases) {
    SimulatedDos dos;
    AddWorkedBoard(dos, "C:\\X\\LOGO", c.tail);
    DiskSnapshot before = SnapshotDisk(dos);
    EXPECT_EQ(RunKestrion(dos, {.slash_options = c.slash_options}), c.exit_code) << c.tail;
    EXPECT_EQ(dos.ConsoleOutput(), c.console == "plan" ? kPlan : c.console) << c.tail;
    EXPECT_EQ(ChangingCalls(dos), std::vector<std::string>{}) << c.tail;
    EXPECT_EQ(DescribeDifference(before, SnapshotDisk(dos)), "") << c.tail;
  }
}

// On DOS the plan fits 80 columns: a longer line goes on in lines of its own,
// indented, broken at a blank where it has one.
TEST(CheckRun, ThePlanFitsTheColumnsItIsGiven) {
  const std::string kDeep = "C:\\D2345678\\D2345678\\D2345678\\D2345678";
  SimulatedDos dos;
  dos.AddDrive('Z');
  dos.InstallCommandInterpreter("Z:\\COMMAND.COM");
  dos.SetInterpreterSyntax(kCommandComSyntax);
  dos.SetCommandTail("/CHECK KESTRN.CFG");
  dos.AddFile(kDeep + "\\SETS\\1.ANS", "one");
  dos.AddFile(kDeep + "\\SETS\\" + "1", "bare");
  dos.AddFile(kDeep + "\\NOWADAYS.ANS", "old");
  dos.AddFile("C:\\KESTRN.CFG", kDeep + "\\NOWADAYS\r\n" + kDeep + "\\SETS\r\n1\r\n");
  ASSERT_EQ(RunKestrion(dos, {.slash_options = true, .plan_columns = 79}), 0)
      << dos.ConsoleOutput();
  EXPECT_EQ(dos.ConsoleOutput(),
            kBanner +
                "Set 1 in C:\\D2345678\\D2345678\\D2345678\\D2345678\\SETS\\\r\n"
                "Delete C:\\D2345678\\D2345678\\D2345678\\D2345678\\NOWADAYS.ANS\r\n"
                "Copy by Z:\\COMMAND.COM:\r\n"
                "  copy C:\\D2345678\\D2345678\\D2345678\\D2345678\\SETS\\1.ANS\r\n"
                "    C:\\D2345678\\D2345678\\D2345678\\D2345678\\NOWADAYS.ANS > nul\r\n"
                "  copy C:\\D2345678\\D2345678\\D2345678\\D2345678\\SETS\\1\r\n"
                "    C:\\D2345678\\D2345678\\D2345678\\D2345678\\NOWADAYS > nul\r\n"
                "Next set 1\r\n" +
                kChecked);
  std::istringstream lines(dos.ConsoleOutput());
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;

  // A word wider than the line is cut where the line ends.
  SimulatedDos narrow;
  narrow.InstallCommandInterpreter();
  narrow.SetCommandTail("--check KESTRN.CFG");
  narrow.AddFile("C:\\SETS\\1.ANS", "one");
  narrow.AddFile("C:\\KESTRN.CFG", "C:\\NOW\r\nC:\\SETS\r\n1\r\n");
  ASSERT_EQ(RunKestrion(narrow, {.plan_columns = 12}), 0);
  EXPECT_EQ(narrow.ConsoleOutput(),
            kBanner +
                "Set 1 in\r\n    C:\\SETS\\\r\n"
                "Copy by\r\n    C:\\COMMA\r\n    ND.COM:\r\n"
                "  copy\r\n    C:\\SETS\\\r\n    1.ANS\r\n    C:\\NOW.A\r\n    NS > nul\r\n"
                "Next set 1\r\n" +
                kChecked);
}

}  // namespace
}  // namespace kestrion
