// Whole runs on the simulated DOS for what an unattended run must never do:
// lose the configuration, delete the installed screen without installing one,
// or report a failure as success.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/program.h"
#include "shared/console_texts.h"
#include "support/disk_snapshot.h"
#include "support/example_disks.h"
#include "support/simulated_dos.h"

namespace kestrion {
namespace {

using testing::GeneralMessage;
using testing::kBanner;
const std::string& kMoving = testing::kMovingLine;
const std::string& kUpdating = testing::kUpdatingLine;
const std::string& kCompleted = testing::kCompletedText;

const std::string kTypicalConfig = "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\r\n3\r\n";
const std::string kTypicalRewritten = "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\\\r\n4\r\n";

// The typical run with an earlier set installed.
void AddTypicalBoard(SimulatedDos& dos) {
  dos.InstallCommandInterpreter();
  dos.SetCommandTail("KESTRN.CFG");
  AddTypicalRunDisk(dos);
  dos.AddFile("C:\\SHOW\\NOW.ANS", "2 ans");
}

// A run stopped dead at one call, as a kill stops it: nothing after it runs,
// no handler, no closing.
struct Killed {};

// The typical board, and a run on it killed at its k-th call.
void RunTypicalBoardKilledAt(SimulatedDos& dos, std::size_t k) {
  AddTypicalBoard(dos);
  dos.SetCallObserver([k](SimulatedDos& killed, const DosCall&) {
    if (killed.CallCount() == k) throw Killed{};
  });
  EXPECT_THROW(RunKestrion(dos), Killed) << "call " << k;
}

TEST(UnattendedRun, AKillAtAnyCallLeavesTheOldOrTheNewConfiguration) {
  SimulatedDos clean;
  AddTypicalBoard(clean);
  ASSERT_EQ(RunKestrion(clean), 0);
  ASSERT_EQ(clean.FileBytes("C:\\KESTRN.CFG"), kTypicalRewritten);
  std::size_t calls = clean.CallCount();
  ASSERT_GT(calls, 20u);

  std::size_t new_content = 0;
  for (std::size_t k = 1; k <= calls; ++k) {
    SimulatedDos dos;
    RunTypicalBoardKilledAt(dos, k);
    std::optional<std::string> config = dos.FileBytes("C:\\KESTRN.CFG");
    EXPECT_TRUE(config == kTypicalConfig || config == kTypicalRewritten)
        << "killed at call " << k << " (" << dos.Calls().back().Describe() << ")";
    new_content += config == kTypicalRewritten;
  }
  // Only a kill after the new file has taken the old one's place finds it there.
  EXPECT_EQ(new_content, 0u) << "the commit is the last call of the run";
}

// Whatever call a kill stops a run at, the next run ends with a whole screen
// installed and nothing set aside left over.
TEST(UnattendedRun, AKillAtAnyCallIsMadeGoodByTheNextRun) {
  SimulatedDos clean;
  AddTypicalBoard(clean);
  ASSERT_EQ(RunKestrion(clean), 0);
  std::size_t calls = clean.CallCount();
  std::size_t set_aside_left = 0;
  for (std::size_t k = 1; k <= calls; ++k) {
    SimulatedDos dos;
    RunTypicalBoardKilledAt(dos, k);
    for (const std::string& name : dos.ListDirectory("C:\\SHOW")) {
      set_aside_left += name.starts_with("~KS");
    }
    bool rewritten = dos.FileBytes("C:\\KESTRN.CFG") == kTypicalRewritten;
    dos.SetCallObserver({});
    std::string describe = "killed at call " + std::to_string(k) + " (" +
                           dos.Calls()[k - 1].Describe() + ")";
    EXPECT_EQ(RunKestrion(dos), 0) << describe;
    // The next run installs set 3 again, or set 4 when the kill came after the rewrite.
    std::vector<std::string> names = dos.ListDirectory("C:\\SHOW");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, rewritten ? (std::vector<std::string>{"NOW.ANS", "SETS"})
                               : (std::vector<std::string>{"NOW.ANS", "NOW.ASC", "SETS"}))
        << describe;
    EXPECT_EQ(dos.FileBytes("C:\\SHOW\\NOW.ANS"), rewritten ? "4 ans" : "3 ans") << describe;
    if (!rewritten) {
      EXPECT_EQ(dos.FileBytes("C:\\SHOW\\NOW.ASC"), "3 asc") << describe;
    }
  }
  EXPECT_GT(set_aside_left, 0u) << "some kills came while the old screen was set aside";
}

// A copy that fails puts the old screen back even when a step of the putting
// back fails too: the copy's failure is the one reported, and the file that
// could not go back stays hidden until the next run that installs removes it.
TEST(UnattendedRun, AFailingCopyPutsTheOldScreenBack) {
  for (std::optional<DosService> failing :
       {std::optional<DosService>(), std::optional(DosService::kDelete),
        std::optional(DosService::kPutBack)}) {
    SimulatedDos dos;
    AddTypicalBoard(dos);
    dos.AddFile("C:\\SHOW\\NOW.TXT", "2 txt");
    DiskSnapshot before = SnapshotDisk(dos);
    // The second copy fails: the first one's file is this run's, and goes.
    std::size_t copies = 0;
    dos.SetInterpreter([&copies](SimulatedDos& running, const ExecutedCommand& command) {
      if (++copies == 1) {
        running.RunBuiltInInterpreter(command.tail);
      } else {
        running.SetChildReturnCode(1);
      }
    });
    std::string label(failing ? ServiceName(*failing) : "no second failure");
    if (failing) dos.PlanFault(*failing, 1, DosFault::Critical(critical_code::kWriteProtected));
    EXPECT_EQ(RunKestrion(dos), 1) << label;
    EXPECT_EQ(dos.ConsoleOutput(), kBanner + kMoving + GeneralMessage(" 75")) << label;
    EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), kTypicalConfig) << label;
    EXPECT_EQ(dos.OpenHandleCount(), 0u) << label;
    if (!failing) {
      EXPECT_EQ(DescribeDifference(before, SnapshotDisk(dos)), "") << "all back as it was";
      continue;
    }
    // The next run installs the set whole and removes what was left hidden.
    dos.SetInterpreter([](SimulatedDos& running, const ExecutedCommand& command) {
      running.RunBuiltInInterpreter(command.tail);
    });
    EXPECT_EQ(RunKestrion(dos), 0) << label;
    std::vector<std::string> names = dos.ListDirectory("C:\\SHOW");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NOW.ANS", "NOW.ASC", "SETS"})) << label;
    EXPECT_EQ(dos.FileBytes("C:\\SHOW\\NOW.ASC"), "3 asc") << label;
  }
}

// An editor that saves the configuration by rename while a run holds it keeps
// its file: the run's rewrite is discarded and the run fails with 70.
TEST(UnattendedRun, AConfigurationReplacedDuringTheRunIsLeftToItsEditor) {
  SimulatedDos dos;
  AddTypicalBoard(dos);
  const std::string edited = "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\r\n4\r\n";
  dos.SetInterpreter([&edited](SimulatedDos& running, const ExecutedCommand& command) {
    running.RunBuiltInInterpreter(command.tail);
    if (running.Executions().size() == 1) {
      // As a rename would: the name now leads to another file.
      ASSERT_FALSE(running.Delete("C:\\KESTRN.CFG").failed);
      running.AddFile("C:\\KESTRN.CFG", edited);
    }
  });
  EXPECT_EQ(RunKestrion(dos), 1);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner + kMoving + kUpdating + GeneralMessage(" 70"));
  EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), edited);
  EXPECT_EQ(dos.ListDirectory("C:\\"), (std::vector<std::string>{"COMMAND.COM", "SHOW", "KESTRN.CFG"}))
      << "the run's new file is gone";
  EXPECT_EQ(dos.FileBytes("C:\\SHOW\\NOW.ANS"), "3 ans") << "the set itself was installed";
  EXPECT_EQ(dos.OpenHandleCount(), 0u);
}

TEST(UnattendedRun, AFullDiskDuringTheRewriteKeepsTheOldConfiguration) {
  SimulatedDos dos;
  AddTypicalBoard(dos);
  // Room for the copies, not for a second configuration beside the first.
  SimulatedDos measure;
  AddTypicalBoard(measure);
  ASSERT_EQ(RunKestrion(measure), 0);
  std::uint64_t used = 0;
  for (const DiskEntry& entry : SnapshotDisk(measure)) used += entry.bytes.size();
  dos.SetDiskCapacity('C', used + 10);

  EXPECT_EQ(RunKestrion(dos), 1);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner + kMoving + kUpdating + GeneralMessage(" 61"));
  EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), kTypicalConfig);
  EXPECT_EQ(dos.ListDirectory("C:\\"), (std::vector<std::string>{"COMMAND.COM", "SHOW", "KESTRN.CFG"}))
      << "the new file is gone";
  EXPECT_EQ(dos.FileBytes("C:\\SHOW\\NOW.ANS"), "3 ans") << "the set itself was installed";
  EXPECT_EQ(dos.OpenHandleCount(), 0u);
}

TEST(UnattendedRun, AFailingReplacementKeepsTheOldConfiguration) {
  for (DosService service : {DosService::kCreateReplacement, DosService::kCommitReplacement}) {
    SimulatedDos dos;
    AddTypicalBoard(dos);
    dos.PlanFault(service, 1, DosFault::Critical(critical_code::kWriteProtected));
    EXPECT_EQ(RunKestrion(dos), 1) << ServiceName(service);
    EXPECT_EQ(dos.ConsoleOutput(), kBanner + kMoving + kUpdating + GeneralMessage(" 70"));
    EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), kTypicalConfig);
    EXPECT_EQ(dos.ListDirectory("C:\\"),
              (std::vector<std::string>{"COMMAND.COM", "SHOW", "KESTRN.CFG"}));
  }
}

TEST(UnattendedRun, TheReplacementKeepsTheFilesPlaceAndAttributes) {
  SimulatedDos dos;
  AddTypicalBoard(dos);
  dos.AddFile("C:\\AFTER.TXT", "after");
  dos.SetAttributes("C:\\KESTRN.CFG", dos_attribute::kArchive);
  EXPECT_EQ(RunKestrion(dos), 0);
  EXPECT_EQ(dos.ListDirectory("C:\\"),
            (std::vector<std::string>{"COMMAND.COM", "SHOW", "KESTRN.CFG", "AFTER.TXT"}));
  EXPECT_EQ(dos.Attributes("C:\\KESTRN.CFG"), dos_attribute::kArchive);
  EXPECT_FALSE(dos.HoldsLock("C:\\KESTRN.CFG")) << "the lock was on the file replaced";
}

TEST(UnattendedRun, ALockHeldElsewhereStopsTheRunBeforeAnythingChanges) {
  SimulatedDos dos;
  AddTypicalBoard(dos);
  dos.LockElsewhere("C:\\KESTRN.CFG");
  DiskSnapshot before = SnapshotDisk(dos);
  EXPECT_EQ(RunKestrion(dos), 1);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner + GeneralMessage(" 70"));
  EXPECT_EQ(DescribeDifference(before, SnapshotDisk(dos)), "");
  EXPECT_EQ(dos.OpenHandleCount(), 0u);
}

// Another run put its new configuration in place while this one waited for the
// lock: this run reads and locks the new file, so no rotation is lost.
TEST(UnattendedRun, AConfigurationReplacedDuringTheWaitIsReadAgain) {
  SimulatedDos dos;
  AddTypicalBoard(dos);
  bool replaced = false;
  dos.SetCallObserver([&replaced](SimulatedDos& running, const DosCall& call) {
    if (call.service == DosService::kLockForRun && !replaced) {
      replaced = true;
      running.AddFile("C:\\NEW.CFG", "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\\\r\n4\r\n");
      // As a rename would: the name now leads to another file.
      ASSERT_FALSE(running.Delete("C:\\KESTRN.CFG").failed);
      running.AddFile("C:\\KESTRN.CFG", *running.FileBytes("C:\\NEW.CFG"));
      ASSERT_FALSE(running.Delete("C:\\NEW.CFG").failed);
    }
  });
  EXPECT_EQ(RunKestrion(dos), 0);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner + kMoving + kUpdating + kCompleted + "4\r\n");
  EXPECT_EQ(dos.CallCount(DosService::kLockForRun), 2u);
  EXPECT_EQ(dos.FileBytes("C:\\SHOW\\NOW.ANS"), "4 ans");
  EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\\\r\n1\r\n");
}

// A name that never names the file just locked (a file system whose files
// never look the same twice) gives up after a hundred tries instead of waiting
// for ever.
TEST(UnattendedRun, AConfigurationReplacedAgainAndAgainIsGivenUpOn) {
  SimulatedDos dos;
  AddTypicalBoard(dos);
  dos.SetCallObserver([](SimulatedDos& running, const DosCall& call) {
    if (call.service != DosService::kLockForRun) return;
    std::string bytes = *running.FileBytes("C:\\KESTRN.CFG");
    ASSERT_FALSE(running.Delete("C:\\KESTRN.CFG").failed);
    running.AddFile("C:\\KESTRN.CFG", bytes);
  });
  EXPECT_EQ(RunKestrion(dos), 1);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner + GeneralMessage(" 70"));
  EXPECT_EQ(dos.CallCount(DosService::kLockForRun), 101u);
  EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), kTypicalConfig);
  EXPECT_EQ(dos.OpenHandleCount(), 0u);
}

// Every mistake that would leave the board without a screen is found before
// anything is deleted: the general message, and the disk as it was.
TEST(UnattendedRun, MistakesFoundBeforeAnythingIsDeleted) {
  struct Case {
    std::string label;
    std::string config;
    std::vector<std::string> environment;  // empty: COMSPEC=C:\COMMAND.COM
    std::uint8_t installed_attributes = 0;
    std::string number_text;
    std::string in_the_way = "";  // "hidden" or "directory": what stands at C:\X\LOGO.ASC;
                                  // "set 7": a set of one file, C:\SETS\7
  } cases[] = {
      {"no COMSPEC", "C:\\X\\LOGO\r\nC:\\SETS\r\n2\r\n", {"PATH=C:\\"}, 0, " 5"},
      {"COMSPEC names no file", "C:\\X\\LOGO\r\nC:\\SETS\r\n2\r\n", {"COMSPEC=C:\\NONE.COM"}, 0,
       " 53"},
      {"COMSPEC in no directory", "C:\\X\\LOGO\r\nC:\\SETS\r\n2\r\n",
       {"COMSPEC=C:\\NODIR\\COMMAND.COM"}, 0, " 76"},
      {"a command that cannot be built", "C:\\X\\LO\"GO\r\nC:\\SETS\r\n2\r\n", {}, 0, " 5"},
      {"a wildcard in the number", "C:\\X\\LOGO\r\nC:\\SETS\r\n2*\r\n", {}, 0, " 64"},
      {"a separator in the number", "C:\\X\\LOGO\r\nC:\\SETS\r\n..\\2\r\n", {}, 0, " 64"},
      {"a read-only installed file", "C:\\X\\LOGO\r\nC:\\SETS\r\n2\r\n", {}, 0x01, " 75"},
      {"the set's own files as target", "C:\\SETS\\2\r\nC:\\SETS\r\n2\r\n", {}, 0, " 75"},
      {"the set's own files, spelt otherwise", "c:\\x\\..\\sets\\2\r\nC:\\SETS\r\n2\r\n", {}, 0,
       " 75"},
      {"a hidden file where a copy lands", "C:\\X\\LOGO\r\nC:\\SETS\r\n2\r\n", {}, 0, " 75",
       "hidden"},
      {"a directory where a copy lands", "C:\\X\\LOGO\r\nC:\\SETS\r\n2\r\n", {}, 0, " 75",
       "directory"},
      {"COMSPEC names a device", "C:\\X\\LOGO\r\nC:\\SETS\r\n2\r\n", {"COMSPEC=NUL"}, 0, " 75"},
      {"COMSPEC names no program", "C:\\X\\LOGO\r\nC:\\SETS\r\n2\r\n",
       {"COMSPEC=C:\\X\\LOGO.TXT"}, 0, " 51"},
      {"the configuration as an installed file", "C:\\KESTRN\r\nC:\\SETS\r\n2\r\n", {}, 0,
       " 75"},
      {"the interpreter as an installed file", "C:\\COMMAND\r\nC:\\SETS\r\n2\r\n", {}, 0,
       " 75"},
      {"another set's file as an installed file", "C:\\SETS\\20\r\nC:\\SETS\r\n2\r\n", {}, 0,
       " 75"},
      {"another set's file, spelt otherwise", "c:\\x\\..\\sets\\20\r\nC:\\SETS\\\r\n2\r\n",
       {}, 0, " 75"},
      {"a one-file set named by the target", "C:\\SETS\\7\r\nC:\\SETS\r\n2\r\n", {}, 0, " 75",
       "set 7"},
  };
  for (const Case& c : cases) {
    SimulatedDos dos;
    dos.InstallCommandInterpreter();
    dos.SetCommandTail("KESTRN.CFG");
    AddWorkedExampleDisk(dos, "C:\\X\\LOGO");
    dos.AddFile("C:\\KESTRN.CFG", c.config);
    if (!c.environment.empty()) dos.SetEnvironment(c.environment);
    if (c.installed_attributes) dos.SetAttributes("C:\\X\\LOGO.TXT", c.installed_attributes);
    if (c.in_the_way == "hidden") {
      dos.AddFile("C:\\X\\LOGO.ASC", "hidden");
      dos.SetAttributes("C:\\X\\LOGO.ASC", dos_attribute::kHidden);
    }
    if (c.in_the_way == "directory") dos.AddDirectory("C:\\X\\LOGO.ASC");
    if (c.in_the_way == "set 7") dos.AddFile("C:\\SETS\\7", "7");
    DiskSnapshot before = SnapshotDisk(dos);
    EXPECT_EQ(RunKestrion(dos), 1) << c.label;
    EXPECT_EQ(dos.ConsoleOutput(), kBanner + GeneralMessage(c.number_text)) << c.label;
    EXPECT_EQ(DescribeDifference(before, SnapshotDisk(dos)), "") << c.label;
    EXPECT_TRUE(dos.Executions().empty()) << c.label;
  }
}

// A listing that fails is not an empty one: a failing disk never installs half
// a set, and never resets the number to 1.
TEST(UnattendedRun, ListingsThatFailAreRaised) {
  struct Case {
    std::string label;
    // 1 the set, 2 the installed files, 3 the next set (DOS's names need no
    // search to set a file aside)
    std::size_t nth_find_first;
    std::size_t nth_find_next;   // or 0
    DosFault fault;
    std::string number_text;
    bool moved;  // "Now moving screen." was printed before the failure
  } cases[] = {
      {"set: general failure", 1, 0, DosFault::Critical(critical_code::kGeneralFailure), " 57",
       false},
      {"set: access denied", 1, 0, DosFault::Error(dos_code::kAccessDenied), " 75", false},
      {"set: invalid drive", 1, 0, DosFault::Error(dos_code::kInvalidDrive), " 68", false},
      {"set, second member: drive not ready", 0, 1,
       DosFault::Critical(critical_code::kDriveNotReady), " 71", false},
      {"installed files: path not found", 2, 0, DosFault::Error(dos_code::kPathNotFound), " 76",
       false},
      {"next set: general failure", 3, 0, DosFault::Critical(critical_code::kGeneralFailure),
       " 57", true},
  };
  for (const Case& c : cases) {
    SimulatedDos dos;
    AddTypicalBoard(dos);
    if (c.nth_find_first) dos.PlanFault(DosService::kFindFirst, c.nth_find_first, c.fault);
    if (c.nth_find_next) dos.PlanFault(DosService::kFindNext, c.nth_find_next, c.fault);
    EXPECT_EQ(RunKestrion(dos), 1) << c.label;
    EXPECT_EQ(dos.ConsoleOutput(), kBanner + (c.moved ? kMoving : "") + GeneralMessage(c.number_text))
        << c.label;
    EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), kTypicalConfig) << c.label;
    if (!c.moved) {
      EXPECT_EQ(dos.FileBytes("C:\\SHOW\\NOW.ANS"), "2 ans") << c.label;
      EXPECT_TRUE(dos.Executions().empty()) << c.label;
    }
  }
}

TEST(UnattendedRun, ANumberThatNamesNoSetKeepsTheInstalledScreen) {
  SimulatedDos dos;
  AddTypicalBoard(dos);
  dos.AddFile("C:\\KESTRN.CFG", "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\r\n9\r\n");
  EXPECT_EQ(RunKestrion(dos), 0);
  EXPECT_EQ(dos.ConsoleOutput(), kBanner + kMoving + kUpdating + kCompleted + "9\r\n");
  EXPECT_EQ(dos.FileBytes("C:\\SHOW\\NOW.ANS"), "2 ans");
  EXPECT_TRUE(dos.Executions().empty());
  EXPECT_EQ(dos.CallCount(DosService::kDelete), 0u);
  EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\\\r\n1\r\n");
}

// A copy that did not happen stops the run, so the next run tries the same set.
TEST(UnattendedRun, ACopyThatFailsStopsTheRun) {
  struct Case {
    std::string label;
    std::uint16_t return_code;
    bool copies;
  } cases[] = {
      {"the interpreter fails", 1, true},
      {"the interpreter was stopped", 0x0103, true},
      {"no target after the command", 0, false},
  };
  for (const Case& c : cases) {
    SimulatedDos dos;
    AddTypicalBoard(dos);
    dos.SetInterpreter([&c](SimulatedDos& running, const ExecutedCommand& command) {
      if (c.copies) running.RunBuiltInInterpreter(command.tail);
      running.SetChildReturnCode(c.return_code);
    });
    EXPECT_EQ(RunKestrion(dos), 1) << c.label;
    EXPECT_EQ(dos.ConsoleOutput(), kBanner + kMoving + GeneralMessage(" 75")) << c.label;
    EXPECT_EQ(dos.Executions().size(), 1u) << c.label << ": no copy after the failed one";
    EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), kTypicalConfig) << c.label;
  }
}

}  // namespace
}  // namespace kestrion

namespace kestrion {
namespace {

// Each kind of diagnostic line, exactly as the simulated DOS words its failures.
TEST(Diagnostics, EachKindOfLine) {
  struct Case {
    std::string label;
    std::function<void(SimulatedDos&)> setup;
    ExitCode exit_code;
    std::string lines;
  } cases[] = {
      {"a completed run says nothing", [](SimulatedDos&) {}, 0, ""},
      {"the configuration is missing",
       [](SimulatedDos& dos) { ASSERT_FALSE(dos.Delete("C:\\KESTRN.CFG").failed); }, 2,
       "kestrn: reading the configuration: KESTRN.CFG DOS error 02h (error 53)\n"},
      {"a set without files",
       [](SimulatedDos& dos) {
         dos.AddFile("C:\\KESTRN.CFG", "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\r\n9\r\n");
       },
       0,
       "kestrn: warning: no file of set 9 in C:\\SHOW\\SETS\\: nothing installed, the installed "
       "screen stays\n"},
      {"a listing that fails",
       [](SimulatedDos& dos) { dos.PlanFault(DosService::kFindFirst, 1, DosFault::Error(0x0F)); },
       1, "kestrn: listing the screen set: C:\\SHOW\\SETS\\3.* DOS error 0Fh (error 68)\n"},
      {"a file that cannot be set aside",
       [](SimulatedDos& dos) {
         dos.PlanFault(DosService::kSetAside, 1, DosFault::Critical(critical_code::kWriteProtected));
       },
       1,
       "kestrn: setting an installed file aside: C:\\SHOW\\NOW.ANS DOS error 53h (error 70)\n"},
      {"an interpreter that cannot be started",
       [](SimulatedDos& dos) { dos.PlanFault(DosService::kExecute, 1, DosFault::Error(0x08)); }, 1,
       "kestrn: running the interpreter: C:\\COMMAND.COM DOS error 08h (error 7)\n"},
      {"a copy that fails",
       [](SimulatedDos& dos) {
         dos.SetInterpreter([](SimulatedDos& running, const ExecutedCommand&) {
           running.SetChildReturnCode(1);
         });
       },
       1,
       "kestrn: copying: \"copy C:\\SHOW\\SETS\\3.ANS C:\\SHOW\\NOW.ANS > nul\": the interpreter "
       "C:\\COMMAND.COM ended with status 1 (error 75)\n"},
      {"a full disk at the rewrite",
       [](SimulatedDos& dos) { dos.PlanFault(DosService::kWrite, 1, DosFault::ShortWrite(4)); }, 1,
       "kestrn: rewriting the configuration: KESTRN.CFG: the disk is full, 4 of 11 bytes written "
       "(error 61)\n"},
      {"a failure shown as the held-back 6",
       [](SimulatedDos& dos) {
         dos.AddFile("C:\\KESTRN.CFG", "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\r\n40000\r\n", 0x01);
       },
       1,
       "kestrn: warning: no file of set 40000 in C:\\SHOW\\SETS\\: nothing installed, the "
       "installed screen stays\n"
       "kestrn: rewriting the configuration: KESTRN.CFG DOS error 05h (error 75; shown as 6, held "
       "back from an out-of-range number line)\n"},
      {"an untrapped error",
       [](SimulatedDos& dos) { dos.SetCommandTail("com1:"); }, 0,
       "kestrn: reading the configuration: \"com1:\": serial devices are not available (error "
       "244)\n"},
  };
  for (const Case& c : cases) {
    SimulatedDos dos;
    AddTypicalBoard(dos);
    c.setup(dos);
    EXPECT_EQ(RunKestrion(dos), c.exit_code) << c.label;
    EXPECT_EQ(dos.DiagnosticOutput(), c.lines) << c.label;
    EXPECT_EQ(dos.ConsoleOutput().find("kestrn:"), std::string::npos) << c.label;
  }
}

}  // namespace
}  // namespace kestrion
