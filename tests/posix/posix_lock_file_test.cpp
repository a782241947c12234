// The run's lock file beside the configuration: made once, with the
// configuration's permission bits and owner, beside what a link leads to, and
// never replaced; anything else planted under its name is never used.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shared/console_texts.h"
#include "support/host_rotation.h"

namespace kestrion {
namespace {

using testing::HostRun;
using testing::RunRotationInProcess;
using testing::ScratchDirectory;

const std::string kConfig = "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n";

void LayBoard(const ScratchDirectory& board) {
  board.MakeDirectory("SETS");
  board.WriteFile("SETS/1.ANS", "one ans");
}

TEST(PosixLockFile, IsMadeOnceBesideTheConfigurationWithItsBitsAndOwner) {
  bool as_root = geteuid() == 0;
  struct Case {
    std::string label;
    std::string config;     // where the configuration's bytes are
    mode_t mode;
    std::string lock_file;  // where its lock file must be
    mode_t lock_mode;
  } cases[] = {
      {"a file", "KESTRN.CFG", 0640, ".kestrn-KESTRN.CFG.lock", 0640},
      {"a file only its owner may read", "KESTRN.CFG", 0600, ".kestrn-KESTRN.CFG.lock", 0600},
      {"a file that others may write", "KESTRN.CFG", 0666, ".kestrn-KESTRN.CFG.lock", 0666},
      {"a file no one may write", "KESTRN.CFG", 0444, ".kestrn-KESTRN.CFG.lock", 0644},
      {"a name in another case", "Kestrn.Cfg", 0644, ".kestrn-Kestrn.Cfg.lock", 0644},
      {"a link to a file elsewhere", "real/board.cfg", 0660, "real/.kestrn-board.cfg.lock", 0660},
  };
  for (const Case& c : cases) {
    ScratchDirectory board;
    LayBoard(board);
    board.MakeDirectory("real");
    board.WriteFile(c.config, kConfig);
    if (c.config.starts_with("real/")) {
      std::filesystem::create_symlink(c.config, board / "KESTRN.CFG");
    }
    ASSERT_EQ(chmod((board / c.config).c_str(), c.mode), 0);
    if (as_root) {
      ASSERT_EQ(chown((board / c.config).c_str(), 65534, 65534), 0);
    }
    RunRotationInProcess(board, {});
    struct stat made;
    ASSERT_EQ(lstat((board / c.lock_file).c_str(), &made), 0) << c.label;
    EXPECT_TRUE(S_ISREG(made.st_mode)) << c.label;
    EXPECT_EQ(made.st_mode & 07777, c.lock_mode) << c.label;
    EXPECT_EQ(made.st_size, 0) << c.label;
    if (as_root) {
      EXPECT_EQ(made.st_uid, 65534u) << c.label;
      EXPECT_EQ(made.st_gid, 65534u) << c.label;
    }
    // The next runs lock the same file, as they found it.
    RunRotationInProcess(board, {});
    RunRotationInProcess(board, {});
    struct stat after;
    ASSERT_EQ(lstat((board / c.lock_file).c_str(), &after), 0) << c.label;
    EXPECT_EQ(after.st_ino, made.st_ino) << c.label;
    EXPECT_EQ(after.st_mtim.tv_sec, made.st_mtim.tv_sec) << c.label;
    EXPECT_EQ(after.st_mtim.tv_nsec, made.st_mtim.tv_nsec) << c.label;
    EXPECT_EQ(after.st_mode & 07777, c.lock_mode) << c.label;
  }
}

// A link (to a file, or to nothing), a FIFO or a directory under the lock
// file's name stops the run before anything changes: nothing is made through
// the link, nothing waits on the FIFO.
TEST(PosixLockFile, SomethingElseUnderItsNameIsNeverUsed) {
  struct Case {
    std::string label;
    void (*plant)(const ScratchDirectory&);
  } cases[] = {
      {"a link to nothing",
       [](const ScratchDirectory& board) {
         std::filesystem::create_symlink("ELSEWHERE", board / ".kestrn-KESTRN.CFG.lock");
       }},
      {"a link to a file",
       [](const ScratchDirectory& board) {
         std::filesystem::create_symlink("SECRET", board / ".kestrn-KESTRN.CFG.lock");
       }},
      {"a FIFO",
       [](const ScratchDirectory& board) {
         ASSERT_EQ(mkfifo((board / ".kestrn-KESTRN.CFG.lock").c_str(), 0666), 0);
       }},
      {"a directory",
       [](const ScratchDirectory& board) { board.MakeDirectory(".kestrn-KESTRN.CFG.lock"); }},
  };
  for (const Case& c : cases) {
    ScratchDirectory board;
    LayBoard(board);
    board.WriteFile("KESTRN.CFG", kConfig);
    board.WriteFile("NOW.ANS", "old ans");
    board.WriteFile("SECRET", "not for runs");
    c.plant(board);
    HostRun run = RunRotationInProcess(board, {});
    EXPECT_EQ(run.exit_code, 1) << c.label;
    EXPECT_EQ(run.console, testing::kBanner + testing::GeneralMessage(" 75")) << c.label;
    EXPECT_EQ(run.errors,
              "kestrn: reading the configuration: C:\\KESTRN.CFG (" + board.path() +
                  "/KESTRN.CFG): a link, directory, FIFO or device stands where its lock file "
                  "(.kestrn-KESTRN.CFG.lock) should be, which no run uses (error 75)\n")
        << c.label;
    EXPECT_EQ(board.ReadFile("KESTRN.CFG"), kConfig) << c.label;
    EXPECT_EQ(board.ReadFile("NOW.ANS"), "old ans") << c.label;
    EXPECT_EQ(board.ReadFile("SECRET"), "not for runs") << c.label;
    EXPECT_FALSE(std::filesystem::exists(board / "ELSEWHERE")) << c.label;
  }
}

}  // namespace
}  // namespace kestrion
