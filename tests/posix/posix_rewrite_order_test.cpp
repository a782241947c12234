// The configuration's rewrite on a real directory, as a power cut would test
// it: the new file reaches the disk before it takes the old one's name, and the
// directory after; a flush that fails leaves the old configuration; a file
// system without unnamed files gets a hidden name instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "shared/console_texts.h"
#include "support/host_rotation.h"

namespace kestrion {
namespace {

using testing::HostRun;
using testing::RunRotationInProcess;
using testing::ScratchDirectory;
using testing::SyscallFault;

const std::string kOldConfig = "C:\\NOW\r\nC:\\SETS\r\n1\r\n";
const std::string kNewConfig = "C:\\NOW\r\nC:\\SETS\\\r\n2\r\n";
const std::string kCleanConsole = testing::kBanner + testing::kMovingLine + testing::kUpdatingLine +
                                  testing::kCompletedText + "1\r\n";

void LayBoard(const ScratchDirectory& board) {
  board.MakeDirectory("SETS");
  board.WriteFile("SETS/1.ANS", "one ans");
  board.WriteFile("SETS/2.ANS", "two ans");
  board.WriteFile("NOW.ANS", "old ans");
  board.WriteFile("KESTRN.CFG", kOldConfig);
}

std::map<std::string, std::string> BoardAfter(const std::string& config, const std::string& now) {
  return {{".kestrn-KESTRN.CFG.lock", ""},
          {"KESTRN.CFG", config},
          {"NOW.ANS", now},
          {"SETS", "<dir>"},
          {"SETS/1.ANS", "one ans"},
          {"SETS/2.ANS", "two ans"}};
}

bool HasUnnamedFiles(const ScratchDirectory& dir) {
  int fd = open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Where the configuration's rewrite begins in the run's log, from 0: the last
// opening of the board's directory (for an unnamed file) before the new file
// takes the configuration's name; the log's size when there is none.
std::size_t RewriteStart(const ScratchDirectory& board, const HostRun& run) {
  auto renamed = std::find(run.log.begin(), run.log.end(), "rename " + board.path() + "/KESTRN.CFG");
  auto opened = std::find(std::make_reverse_iterator(renamed), run.log.rend(),
                          "open " + board.path() + "/");
  return opened == run.log.rend() ? run.log.size()
                                  : static_cast<std::size_t>(run.log.rend() - opened) - 1;
}

// The rewrite's calls that decide what a power cut leaves, from the new file's
// making on: the board's path as B, hidden names' random part as *, and no
// descriptor numbers; the console's writes are left out. They end where the
// directory's flush does: what follows is the run letting go of its lock.
std::vector<std::string> LastingSteps(const ScratchDirectory& board, const HostRun& run) {
  std::size_t first = RewriteStart(board, run);
  static const std::regex kRandom("\\.kestrn-[0-9a-f]{8}\\.");
  static const std::regex kDescriptor(" fd [0-9]+$");
  std::vector<std::string> steps;
  for (std::size_t i = first; i < run.log.size(); ++i) {
    std::string call = run.log[i];
    if (call == "write fd " + std::to_string(run.console_fd)) continue;
    bool kept = false;
    for (const char* name : {"open ", "write ", "fsync ", "linkat ", "rename ", "close ", "unlink "}) {
      kept = kept || call.starts_with(name);
    }
    if (!kept) continue;
    if (call.find(board.path()) != std::string::npos) {
      call.replace(call.find(board.path()), board.path().size(), "B");
    }
    call = std::regex_replace(std::regex_replace(call, kRandom, ".kestrn-*."), kDescriptor, "");
    if (call == "write" && !steps.empty() && steps.back() == "write") continue;
    steps.push_back(call);
    auto renamed = std::find(steps.begin(), steps.end(), "rename B/KESTRN.CFG");
    if (call == "close" && std::find(renamed, steps.end(), "fsync") != steps.end()) break;
  }
  return steps;
}

// The call of the run's log, from 1, that is the first to match after the
// given one.
std::size_t CallAfter(const HostRun& run, std::size_t after, const std::regex& call) {
  for (std::size_t i = after; i < run.log.size(); ++i) {
    if (std::regex_match(run.log[i], call)) return i + 1;
  }
  ADD_FAILURE() << "no call matches after call " << after;
  return 0;
}

TEST(PosixRewriteOrder, TheNewFileIsOnDiskBeforeItTakesTheNameAndTheDirectoryAfter) {
  ScratchDirectory board;
  LayBoard(board);
  HostRun run = RunRotationInProcess(board, {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console, kCleanConsole);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(board.Snapshot(), BoardAfter(kNewConfig, "one ans"));
  if (!HasUnnamedFiles(board)) GTEST_SKIP() << "this file system has no unnamed files (O_TMPFILE)";
  EXPECT_EQ(LastingSteps(board, run),
            (std::vector<std::string>{"open B/", "write", "fsync", "linkat B/.kestrn-*.new",
                                      "close", "rename B/KESTRN.CFG", "open B/", "fsync", "close"}));
}

// Every answer by which a file system says it makes no unnamed files: the run
// goes on with a hidden name, in the same lasting order, and leaves only the
// new configuration.
TEST(PosixRewriteOrder, WithoutUnnamedFilesAHiddenNameServes) {
  ScratchDirectory probe;
  LayBoard(probe);
  HostRun clean = RunRotationInProcess(probe, {});
  std::size_t k = RewriteStart(probe, clean) + 1;
  ASSERT_LE(k, clean.log.size());
  for (int error : {EOPNOTSUPP, EISDIR, EINVAL}) {
    ScratchDirectory board;
    LayBoard(board);
    HostRun run = RunRotationInProcess(board, {k, error});
    EXPECT_EQ(run.exit_code, 0) << std::strerror(error);
    EXPECT_EQ(run.console, kCleanConsole) << std::strerror(error);
    EXPECT_EQ(run.errors, "") << std::strerror(error);
    EXPECT_EQ(board.Snapshot(), BoardAfter(kNewConfig, "one ans")) << std::strerror(error);
    EXPECT_EQ(board.List(), (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "KESTRN.CFG", "NOW.ANS", "SETS"}))
        << std::strerror(error);
    EXPECT_EQ(LastingSteps(board, run),
              (std::vector<std::string>{"open B/", "open B/.kestrn-*.new", "write", "fsync",
                                        "close", "rename B/KESTRN.CFG", "open B/", "fsync",
                                        "close"}))
        << std::strerror(error);
  }
}

// A flush of the new configuration that fails: the run ends with its error,
// the old configuration whole and no new file left beside it; the screen it
// installed stays. One interrupted is made again.
TEST(PosixRewriteOrder, AFailingFlushKeepsTheOldConfiguration) {
  ScratchDirectory probe;
  LayBoard(probe);
  HostRun clean = RunRotationInProcess(probe, {});
  std::size_t k = CallAfter(clean, RewriteStart(probe, clean), std::regex("fsync fd [0-9]+"));
  ASSERT_GT(k, 0u);
  struct Case {
    int error;
    std::string number;  // the error number as the console shows it; empty: the clean run
  } cases[] = {{EIO, " 57"}, {ENOSPC, " 61"}, {EDQUOT, " 61"}, {EROFS, " 70"}, {EINTR, ""}};
  for (const Case& c : cases) {
    ScratchDirectory board;
    LayBoard(board);
    HostRun run = RunRotationInProcess(board, {k, c.error});
    std::string why = std::strerror(c.error);
    if (c.number.empty()) {
      EXPECT_EQ(run.exit_code, 0) << why;
      EXPECT_EQ(run.console, kCleanConsole) << why;
      EXPECT_EQ(run.errors, "") << why;
    } else {
      EXPECT_EQ(run.exit_code, 1) << why;
      EXPECT_EQ(run.console, testing::kBanner + testing::kMovingLine + testing::kUpdatingLine +
                                 testing::GeneralMessage(c.number))
          << why;
      EXPECT_EQ(run.errors, "kestrn: rewriting the configuration: C:\\KESTRN.CFG (" + board.path() +
                                "/KESTRN.CFG): " + why + " (error " + c.number.substr(1) + ")\n");
    }
    EXPECT_EQ(board.Snapshot(), BoardAfter(c.number.empty() ? kNewConfig : kOldConfig, "one ans"))
        << why;
    EXPECT_EQ(board.List(), (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "KESTRN.CFG", "NOW.ANS", "SETS"})) << why;
  }
}

}  // namespace
}  // namespace kestrion
