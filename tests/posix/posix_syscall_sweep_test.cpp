// The sweep of the host back end: a whole rotation on real directories, run
// in-process, once for every system call it makes and every errno of the host
// table, and once with each call that a signal can interrupt interrupted. A
// failing call must end the run as its phase says, with the console a prefix
// of the clean run's and the handler's message, the configuration old (or new
// only when the run completed), the screen sets untouched, nothing left behind,
// and one diagnostic line; an interrupted call must be made again and the run
// must be the clean one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "kcommand/copy_file.h"
#include "run/program.h"
#include "shared/console_texts.h"
#include "support/faulty_syscalls.h"
#include "support/posix_test_services.h"
#include "support/host_rotation.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

using testing::CanBeInterrupted;
using testing::FaultySyscalls;
using testing::HostRun;
using testing::RunRotationInProcess;
using testing::SyscallFault;
using testing::ScratchDirectory;

const std::string kOldConfig = "C:\\NOW\r\nC:\\SETS\r\n1\r\n";
const std::string kNewConfig = "C:\\NOW\r\nC:\\SETS\\\r\n2\r\n";
// When set 2 seemed gone at the advance's test.
const std::string kWrappedConfig = "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n";

void LayBoard(const ScratchDirectory& board) {
  board.MakeDirectory("SETS");
  board.WriteFile("SETS/1.ANS", "one ans");
  board.WriteFile("SETS/1.ASC", "one asc");
  board.WriteFile("SETS/2.ANS", "two ans");
  board.WriteFile("NOW.ANS", "old ans");
  board.WriteFile("NOW.ASC", "old asc");
  board.WriteFile("KESTRN.CFG", kOldConfig);
}

// The file's bytes, or "(none)".
std::string Contents(const ScratchDirectory& board, const std::string& relative) {
  return board.ReadFile(relative).value_or("(none)");
}

bool HostEntryExistsAs(const ScratchDirectory& board, const std::string& relative,
                       const std::string& bytes) {
  return Contents(board, relative) == bytes;
}

bool SetsIntact(const ScratchDirectory& board) {
  return board.ReadFile("SETS/1.ANS") == "one ans" &&
         board.ReadFile("SETS/1.ASC") == "one asc" &&
         board.ReadFile("SETS/2.ANS") == "two ans" &&
         board.DirectoryOrder("SETS").size() == 3;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Every mismatch with what the run must leave, described.
std::vector<std::string> Check(const ScratchDirectory& board, const HostRun& clean, const HostRun& run,
                               bool interrupted, bool before_first_deletion,
                               bool set_aside_seemed_gone = false) {
  std::vector<std::string> problems;
  auto expect = [&problems](bool holds, const std::string& what) {
    if (!holds) problems.push_back(what);
  };
  std::string config = Contents(board, "KESTRN.CFG");
  expect(SetsIntact(board), "a screen set changed");
  std::vector<std::string> names = Sorted(board.DirectoryOrder());
  std::string listed;
  for (const std::string& name : names) listed += name + " ";
  // Set-aside files that could not be removed stay hidden once the new screen
  // is whole, and the run says so.
  static const std::regex kSetAsideName("\\.kestrn-[0-9a-f]{8}\\.old");
  bool left_set_aside = run.exit_code == 0 &&
                        (set_aside_seemed_gone ||
                         run.errors.find("kestrn: warning: removing the set-aside screen: ") !=
                             std::string::npos);
  for (const std::string& name : names) {
    // The run's lock file stays, whether the run went through or not.
    expect(name == "KESTRN.CFG" || name == "NOW.ANS" || name == "NOW.ASC" || name == "SETS" ||
               name == ".kestrn-KESTRN.CFG.lock" || (left_set_aside && std::regex_match(name, kSetAsideName)),
           "left behind: " + listed);
  }
  bool installed_new = HostEntryExistsAs(board, "NOW.ANS", "one ans") &&
                       HostEntryExistsAs(board, "NOW.ASC", "one asc");
  if (interrupted || run.exit_code == 0) {
    expect(run.exit_code == 0, "exit code " + std::to_string(run.exit_code) + ": " + run.errors);
    expect(run.console == clean.console, "console \"" + run.console + "\"");
    expect(config == kNewConfig || (!interrupted && config == kWrappedConfig),
           "configuration \"" + config + "\"");
    expect(run.errors == clean.errors || left_set_aside, "diagnostics \"" + run.errors + "\"");
    if (interrupted) {
      expect(installed_new, "the set is not installed: " + listed);
    } else {
      // A member that seemed gone since the listing began is left out; the old
      // screen is gone all the same.
      for (std::string extension : {"ANS", "ASC"}) {
        std::optional<std::string> bytes = board.ReadFile("NOW." + extension);
        expect(!bytes || bytes->starts_with("one"),
               "an old screen file is left: " + listed);
      }
    }
    return problems;
  }
  std::size_t prefix = run.console.size();
  if (run.exit_code == 2 && run.console.ends_with(testing::kMissingLine)) {
    prefix -= testing::kMissingLine.size();
  } else if (run.exit_code == 1) {
    static const std::regex kGeneral(
        "([\\s\\S]*) -?[0-9]+ has occurred\\.  Please inform Tobrin so that he\r\n"
        "can make corrections to Kestrion\\.  Process aborted\\.\r\n");
    std::smatch match;
    expect(std::regex_match(run.console, match, kGeneral), "no general message: " + run.console);
    if (!match.empty()) prefix = static_cast<std::size_t>(match.length(1));
  } else {
    problems.push_back("exit code " + std::to_string(run.exit_code));
  }
  expect(clean.console.compare(0, prefix, run.console, 0, prefix) == 0 && prefix <= clean.console.size(),
         "console is no prefix of the clean one: \"" + run.console + "\"");
  expect(config == kOldConfig, "configuration \"" + config + "\" after a failure");
  // Nothing is deleted before the run knows it can install; a deletion that
  // fails halfway leaves the rest of the old screen.
  if (before_first_deletion) {
    expect(Contents(board, "NOW.ANS") == "old ans" && Contents(board, "NOW.ASC") == "old asc",
           "the installed screen changed before the copies");
  }
  static const std::regex kDiagnostic("kestrn: [^\n]+ \\(error [0-9]+[^)\n]*\\)\n");
  expect(std::regex_match(run.errors, kDiagnostic), "diagnostic \"" + run.errors + "\"");
  expect(run.errors.find("DOS error") == std::string::npos,
         "a code without words: \"" + run.errors + "\"");
  return problems;
}

TEST(PosixSyscallSweep, EveryCallFailingEveryWayLeavesTheBoardSound) {
  HostRun clean;
  {
    ScratchDirectory board;
    LayBoard(board);
    clean = RunRotationInProcess(board, {});
    ASSERT_EQ(clean.exit_code, 0) << clean.console << clean.errors;
    ASSERT_EQ(board.ReadFile("KESTRN.CFG"), kNewConfig);
  }
  const int kErrors[] = {ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP,  EACCES, EPERM,   EISDIR,
                         EEXIST, ENOSPC,  EDQUOT,       EBADF,  EMFILE, ENFILE,  ENOMEM,
                         EAGAIN, ENOEXEC, EBUSY,        ETXTBSY, EROFS, EIO};
  std::size_t first_deletion = clean.log.size();
  for (std::size_t i = 0; i < clean.log.size(); ++i) {
    if (clean.log[i].starts_with("unlink") && first_deletion == clean.log.size()) first_deletion = i;
  }
  ASSERT_LT(first_deletion, clean.log.size());
  std::size_t runs = 0;
  std::size_t interrupted_calls = 0;
  std::size_t mismatches = 0;
  for (std::size_t k = 1; k <= clean.log.size(); ++k) {
    const std::string& call = clean.log[k - 1];
    // Console output never fails: a lost byte is all a failing write to it can do.
    bool console_write = call == "write fd " + std::to_string(clean.console_fd);
    // A wait that fails would leave the copy running on.
    bool wait = call.starts_with("waitpid");
    std::vector<int> errors;
    if (CanBeInterrupted(call)) errors.push_back(EINTR);
    if (!console_write && !wait) errors.insert(errors.end(), std::begin(kErrors), std::end(kErrors));
    for (int error : errors) {
      ScratchDirectory board;
      LayBoard(board);
      HostRun run = RunRotationInProcess(board, {k, error});
      ++runs;
      // A set-aside file that seems gone already, or a directory, when it is
      // removed is left.
      bool seemed_gone = (error == ENOENT || (error == EISDIR && call.starts_with("unlink"))) &&
                         call.find("/.kestrn-") != std::string::npos && call.ends_with(".old");
      std::vector<std::string> problems =
          Check(board, clean, run, error == EINTR, k - 1 <= first_deletion, seemed_gone);
      if (error == EINTR) {
        ++interrupted_calls;
        if (run.log.size() <= k || run.log[k] != run.log[k - 1]) {
          problems.push_back("not made again after the interruption");
        }
      }
      for (const std::string& problem : problems) {
        if (++mismatches <= 30) {
          ADD_FAILURE() << "call " << k << " (" << call << ") failing with " << std::strerror(error)
                        << ": " << problem;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  std::cout << "[ sweep    ] " << clean.log.size() << " calls, " << runs << " runs, "
            << interrupted_calls << " interrupted calls\n";
}

}  // namespace
}  // namespace kestrion

namespace kestrion {
namespace {

// kcommand's copy, in this process: every call a signal can interrupt is
// interrupted once, made again, and the copy comes out whole.
// With an interpreter that copies nothing the first copy fails, and the run
// puts the old screen back. Every call from the first setting aside on fails
// in turn: the run still ends with the general message and the old
// configuration, and the next run installs the set whole and leaves nothing
// set aside.
TEST(PosixSyscallSweep, EveryCallOfAFailingCopyLeavesAScreenForTheNextRun) {
  const std::string kNothingCopied = "/bin/false";
  if (access(kNothingCopied.c_str(), X_OK) != 0) GTEST_SKIP() << "needs " << kNothingCopied;
  HostRun clean;
  {
    ScratchDirectory board;
    LayBoard(board);
    clean = RunRotationInProcess(board, {}, kNothingCopied);
    ASSERT_EQ(clean.exit_code, 1) << clean.errors;
    ASSERT_EQ(Contents(board, "NOW.ANS"), "old ans");
    ASSERT_EQ(Contents(board, "NOW.ASC"), "old asc");
    ASSERT_EQ(Sorted(board.DirectoryOrder()),
              (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "KESTRN.CFG", "NOW.ANS",
                                        "NOW.ASC", "SETS"}));
  }
  std::size_t first_rename = 0;
  while (first_rename < clean.log.size() && !clean.log[first_rename].starts_with("rename")) {
    ++first_rename;
  }
  ASSERT_LT(first_rename, clean.log.size());
  std::size_t mismatches = 0;
  for (std::size_t k = first_rename + 1; k <= clean.log.size(); ++k) {
    const std::string& call = clean.log[k - 1];
    if (call == "write fd " + std::to_string(clean.console_fd) || call.starts_with("waitpid")) continue;
    for (int error : {ENOENT, EACCES, EIO}) {
      ScratchDirectory board;
      LayBoard(board);
      HostRun run = RunRotationInProcess(board, {k, error}, kNothingCopied);
      std::vector<std::string> problems;
      if (run.exit_code != 1) problems.push_back("exit code " + std::to_string(run.exit_code));
      if (Contents(board, "KESTRN.CFG") != kOldConfig) problems.push_back("configuration changed");
      if (!SetsIntact(board)) problems.push_back("a screen set changed");
      HostRun next = RunRotationInProcess(board, {});
      if (next.exit_code != 0) problems.push_back("the next run: " + next.errors);
      if (Contents(board, "NOW.ANS") != "one ans" || Contents(board, "NOW.ASC") != "one asc") {
        problems.push_back("the next run installed no whole screen");
      }
      std::string listed;
      for (const std::string& name : Sorted(board.DirectoryOrder())) listed += name + " ";
      if (listed != ".kestrn-KESTRN.CFG.lock KESTRN.CFG NOW.ANS NOW.ASC SETS ") problems.push_back("left: " + listed);
      for (const std::string& problem : problems) {
        if (++mismatches <= 30) {
          ADD_FAILURE() << "call " << k << " (" << call << ") failing with " << std::strerror(error)
                        << ": " << problem;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(PosixSyscallSweep, KcommandRetriesEveryInterruptedCall) {
  std::vector<std::string> clean_log;
  auto copy = [](const ScratchDirectory& dir, SyscallFault fault, std::vector<std::string>* log) {
    HostPathResolver paths({"KESTRION_DRIVE_C=" + dir.path()});
    FaultySyscalls table(fault);
    kcommand::Outcome outcome = kcommand::CopyOneFile(paths, "C:\\SETS\\1.ANS", "C:\\NOW.ANS");
    if (log) *log = table.Log();
    return outcome;
  };
  {
    ScratchDirectory dir;
    LayBoard(dir);
    ASSERT_TRUE(copy(dir, {}, &clean_log).ok);
  }
  std::size_t interrupted = 0;
  for (std::size_t k = 1; k <= clean_log.size(); ++k) {
    if (!CanBeInterrupted(clean_log[k - 1])) continue;
    ScratchDirectory dir;
    LayBoard(dir);
    std::vector<std::string> log;
    kcommand::Outcome outcome = copy(dir, {k, EINTR}, &log);
    ++interrupted;
    EXPECT_TRUE(outcome.ok) << "call " << k << " (" << clean_log[k - 1] << "): " << outcome.message;
    EXPECT_EQ(dir.ReadFile("NOW.ANS"), "one ans") << clean_log[k - 1];
    EXPECT_TRUE(log.size() > k && log[k] == log[k - 1]) << "not made again: " << clean_log[k - 1];
  }
  EXPECT_GT(interrupted, 3u);
}

}  // namespace
}  // namespace kestrion

namespace kestrion {
namespace {

// The directories a rotation reads whole: as many for a set of 60 files as for
// a set of 3, however many files stand beside them. A deletion or a lookup of
// a name that is not there tries the name's other cases instead.
TEST(PosixListingCost, DirectoryPassesDoNotGrowWithTheSet) {
  auto passes = [](int members, int others) {
    ScratchDirectory board;
    board.MakeDirectory("SETS");
    for (int i = 0; i < members; ++i) {
      board.WriteFile(("SETS/1." + std::to_string(i)), "new");
      board.WriteFile(("NOW." + std::to_string(i)), "old");
    }
    for (int i = 0; i < others; ++i) board.WriteFile(("F" + std::to_string(i) + ".DAT"), "x");
    board.WriteFile("KESTRN.CFG", "C:\\NOW\r\nC:\\SETS\r\n1\r\n");
    HostRun run = RunRotationInProcess(board, {});
    EXPECT_EQ(run.exit_code, 0) << run.console << run.errors;
    EXPECT_EQ(board.ReadFile(("NOW." + std::to_string(members - 1))), "new");
    return std::count_if(run.log.begin(), run.log.end(),
                         [](const std::string& call) { return call.starts_with("opendir"); });
  };
  auto few = passes(3, 10);
  EXPECT_EQ(passes(60, 10), few);
  EXPECT_EQ(passes(60, 500), few);
  EXPECT_LE(few, 4) << "the set, the installed files, the next set, and the stale leavings";
}

// A set that another process adds while the copies run: the advance that
// follows must see it, not the directory as the listing before found it.
const ScratchDirectory* sweep_board = nullptr;  // for the change below, which can capture nothing

TEST(PosixListingCost, AChangeMadeElsewhereDuringTheRunIsSeen) {
  auto lay_board_without_set_two = [](const ScratchDirectory& board) {
    LayBoard(board);
    std::remove((board / "SETS/2.ANS").c_str());
  };
  ScratchDirectory board;
  lay_board_without_set_two(board);
  HostRun clean = RunRotationInProcess(board, {});
  ASSERT_EQ(board.ReadFile("KESTRN.CFG"), kWrappedConfig);
  auto first_copy = std::find_if(clean.log.begin(), clean.log.end(),
                                 [](const std::string& call) { return call.starts_with("spawn"); });
  ASSERT_NE(first_copy, clean.log.end());

  ScratchDirectory again;
  lay_board_without_set_two(again);
  sweep_board = &again;
  SyscallFault change{static_cast<std::size_t>(first_copy - clean.log.begin()) + 1, 0,
                      [] { sweep_board->WriteFile("SETS/2.ANS", "two ans"); }};
  HostRun run = RunRotationInProcess(again, change);
  EXPECT_EQ(run.exit_code, 0) << run.console << run.errors;
  EXPECT_EQ(again.ReadFile("KESTRN.CFG"), kNewConfig);
  EXPECT_EQ(again.ReadFile("NOW.ANS"), "one ans");
}

}  // namespace
}  // namespace kestrion
