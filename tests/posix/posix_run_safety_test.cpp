// The services that keep an unattended run safe, on real directories: the
// run's lock, the replacement of a file in one step, the child's return code,
// and what a listing tells of each file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <string>

#include "shared/handle_bytes.h"
#include "support/posix_test_services.h"
#include "system/posix/posix_new_file.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

using testing::ScratchDirectory;

std::unique_ptr<DosServices> MakeServices(const ScratchDirectory& dir, int lock_wait_ms = 60000) {
  PosixHostSetup setup;
  setup.environment = {"KESTRION_DRIVE_X=" + dir.path()};
  setup.terminal_path = "/nonexistent/terminal";
  setup.lock_wait_ms = lock_wait_ms;
  return MakePosixDosServices(std::move(setup));
}

mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class PosixRunSafetyTest : public ::testing::Test {
 protected:
  // Writes the bytes to a new replacement of the path and commits it.
  DosStatus Replace(std::string_view path, std::string_view bytes) {
    FileHandle handle = -1;
    DosStatus created = dos->CreateReplacement(path, handle);
    if (created.failed) return created;
    EXPECT_EQ(testing::WriteHandleBytes(*dos, handle, bytes), bytes.size());
    return dos->CommitReplacement(handle);
  }

  ScratchDirectory dir;
  std::unique_ptr<DosServices> dos = MakeServices(dir);
};

TEST_F(PosixRunSafetyTest, TheOldFileStaysWholeUntilTheNewOneTakesItsPlace) {
  dir.WriteFile("Rotate.Cfg", "old lines\r\n");
  chmod((dir / "Rotate.Cfg").c_str(), 0640);
  dir.SetDosAttributes("Rotate.Cfg", 0x20);
  FileHandle handle = -1;
  ASSERT_FALSE(dos->CreateReplacement("X:\\ROTATE.CFG", handle).failed);
  EXPECT_EQ(testing::WriteHandleBytes(*dos, handle, "new lines\r\n"), 11u);
  EXPECT_EQ(dir.ReadFile("Rotate.Cfg"), "old lines\r\n");
  EXPECT_EQ(dir.DirectoryOrder(), std::vector<std::string>{"Rotate.Cfg"})
      << "the new file has no name until it is complete";
  ASSERT_FALSE(dos->CommitReplacement(handle).failed);

  EXPECT_EQ(dir.ReadFile("Rotate.Cfg"), "new lines\r\n");
  EXPECT_EQ(dir.DirectoryOrder(), std::vector<std::string>{"Rotate.Cfg"})
      << "replaced under its own name";
  EXPECT_EQ(ModeOf(dir / "Rotate.Cfg"), 0640u);
  char value[16] = {};
  EXPECT_EQ(getxattr((dir / "Rotate.Cfg").c_str(), "user.DOSATTRIB", value, sizeof value), 4);
  EXPECT_EQ(std::string(value), "0x20");
}

TEST_F(PosixRunSafetyTest, TheReplacementKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  dir.WriteFile("K.CFG", "old");
  ASSERT_EQ(chown((dir / "K.CFG").c_str(), 1234, 5678), 0);
  ASSERT_FALSE(Replace("X:\\K.CFG", "new").failed);
  struct stat info;
  ASSERT_EQ(stat((dir / "K.CFG").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 5678u);
}

// Through a symbolic link the file it leads to is replaced, and the link stays.
TEST_F(PosixRunSafetyTest, ALinkStaysALink) {
  dir.MakeDirectory("real");
  dir.WriteFile("real/board.cfg", "old");
  ASSERT_EQ(symlink("real/board.cfg", (dir / "KESTRN.CFG").c_str()), 0);
  ASSERT_FALSE(Replace("X:\\KESTRN.CFG", "new").failed);
  char target[64] = {};
  EXPECT_GT(readlink((dir / "KESTRN.CFG").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), "real/board.cfg");
  EXPECT_EQ(dir.ReadFile("real/board.cfg"), "new");
  EXPECT_EQ(dir.DirectoryOrder("real"), std::vector<std::string>{"board.cfg"});
}

TEST_F(PosixRunSafetyTest, WithNoFileTheNameIsTakenAsWritten) {
  ASSERT_FALSE(Replace("X:\\New.Cfg", "lines").failed);
  EXPECT_EQ(dir.DirectoryOrder(), std::vector<std::string>{"New.Cfg"});
  EXPECT_EQ(dir.ReadFile("New.Cfg"), "lines");
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(ModeOf(dir / "New.Cfg"), 0666u & ~mask);
}

TEST_F(PosixRunSafetyTest, RefusalsAndFailuresLeaveTheOldFileAndNothingElse) {
  dir.WriteFile("RO.CFG", "read-only");
  chmod((dir / "RO.CFG").c_str(), 0444);
  dir.MakeDirectory("A.DIR");
  ASSERT_EQ(symlink("nowhere", (dir / "DANGLING").c_str()), 0);
  FileHandle handle = -1;
  for (std::string name : {"X:\\RO.CFG", "X:\\A.DIR", "X:\\DANGLING", "X:\\NUL", "X:\\NODIR\\A"}) {
    DosStatus status = dos->CreateReplacement(name, handle);
    EXPECT_TRUE(status.failed) << name;
    EXPECT_EQ(dos->GetExtendedError(), name == "X:\\NODIR\\A" ? dos_code::kPathNotFound
                                                               : dos_code::kAccessDenied)
        << name;
  }
  // A directory put in the file's place before the commit: the rename fails.
  dir.WriteFile("GONE.CFG", "old");
  ASSERT_FALSE(dos->CreateReplacement("X:\\GONE.CFG", handle).failed);
  ASSERT_EQ(unlink((dir / "GONE.CFG").c_str()), 0);
  dir.MakeDirectory("GONE.CFG");
  dir.MakeDirectory("GONE.CFG/inside");
  EXPECT_TRUE(dos->CommitReplacement(handle).failed);
  EXPECT_TRUE(dir.Exists("GONE.CFG/inside"));

  // Thrown away: the old file as it was.
  dir.WriteFile("KEEP.CFG", "old");
  ASSERT_FALSE(dos->CreateReplacement("X:\\KEEP.CFG", handle).failed);
  testing::WriteHandleBytes(*dos, handle, "half");
  EXPECT_FALSE(dos->DiscardReplacement(handle).failed);
  EXPECT_EQ(dir.ReadFile("KEEP.CFG"), "old");

  std::vector<std::string> left = dir.DirectoryOrder();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"A.DIR", "DANGLING", "GONE.CFG", "KEEP.CFG",
                                            "RO.CFG"}));
}

TEST_F(PosixRunSafetyTest, AReplacementNeverCommittedIsGoneWithTheBackEnd) {
  dir.WriteFile("K.CFG", "old");
  FileHandle handle = -1;
  ASSERT_FALSE(dos->CreateReplacement("X:\\K.CFG", handle).failed);
  dos.reset();
  EXPECT_EQ(dir.DirectoryOrder(), std::vector<std::string>{"K.CFG"});
}

// Two runs are two processes; flock locks of two opens conflict within one
// process as well, so two back ends stand for them here.
TEST_F(PosixRunSafetyTest, OneRunAtATime) {
  dir.WriteFile("K.CFG", "lines");
  FileHandle first = -1;
  bool still_named = false;
  ASSERT_FALSE(dos->Open("X:\\K.CFG", AccessMode::kRead, first).failed);
  ASSERT_FALSE(dos->LockForRun(first, "X:\\K.CFG", still_named).failed);
  EXPECT_TRUE(still_named);
  // The lock outlives the handle it was taken through.
  ASSERT_FALSE(dos->Close(first).failed);

  std::unique_ptr<DosServices> other = MakeServices(dir, 300);
  FileHandle second = -1;
  ASSERT_FALSE(other->Open("X:\\K.CFG", AccessMode::kRead, second).failed);
  auto start = std::chrono::steady_clock::now();
  DosStatus waited = other->LockForRun(second, "X:\\K.CFG", still_named);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(waited.failed);
  EXPECT_EQ(other->GetExtendedError(), dos_code::kLockViolation);
  EXPECT_GE(elapsed, std::chrono::milliseconds(300));
  EXPECT_LT(elapsed, std::chrono::milliseconds(3000));

  // Once the first run has ended, the second gets the lock.
  dos.reset();
  ASSERT_FALSE(other->LockForRun(second, "X:\\K.CFG", still_named).failed);
  EXPECT_TRUE(still_named);
  EXPECT_FALSE(other->Close(second).failed);
}

// A file replaced while the lock was waited for is opened again. The lock on
// its lock file reaches the new file as well and is kept; a lock on the file
// itself (a name too long for a lock file beside it) is given up.
TEST_F(PosixRunSafetyTest, ALockOnAFileReplacedMeanwhileIsKeptOnItsLockFileElseGivenUp) {
  const std::string long_name = std::string(245, 'K') + ".CFG";
  struct Case {
    std::string name;
    std::vector<std::string> left;
    bool kept;
  } cases[] = {
      {"K.CFG", {".kestrn-K.CFG.lock", "K.CFG"}, true},
      {long_name, {long_name}, false},
  };
  for (const Case& c : cases) {
    ScratchDirectory board;
    std::unique_ptr<DosServices> run = MakeServices(board);
    board.WriteFile(c.name, "old");
    FileHandle handle = -1;
    bool still_named = true;
    ASSERT_FALSE(run->Open("X:\\" + c.name, AccessMode::kRead, handle).failed) << c.name;
    board.WriteFile("NEW", "new");
    ASSERT_EQ(rename((board / "NEW").c_str(), (board / c.name).c_str()), 0);
    ASSERT_FALSE(run->LockForRun(handle, "X:\\" + c.name, still_named).failed);
    EXPECT_FALSE(still_named) << c.name;
    EXPECT_FALSE(run->Close(handle).failed);

    // Another run can lock the new file at once only where the lock was given up.
    {
      std::unique_ptr<DosServices> other = MakeServices(board, 0);
      ASSERT_FALSE(other->Open("X:\\" + c.name, AccessMode::kRead, handle).failed);
      EXPECT_EQ(other->LockForRun(handle, "X:\\" + c.name, still_named).failed, c.kept)
          << c.name;
      EXPECT_FALSE(other->Close(handle).failed);
    }

    // Opened again, the name leads to the file read.
    ASSERT_FALSE(run->Open("X:\\" + c.name, AccessMode::kRead, handle).failed);
    ASSERT_FALSE(run->LockForRun(handle, "X:\\" + c.name, still_named).failed);
    EXPECT_TRUE(still_named) << c.name;
    EXPECT_EQ(testing::ReadAllBytes(*run, handle), "new") << c.name;
    EXPECT_FALSE(run->Close(handle).failed);
    std::vector<std::string> left = board.DirectoryOrder();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left) << c.name;
  }
}

TEST_F(PosixRunSafetyTest, TheChildsReturnCode) {
  struct Case {
    std::string script;
    std::uint16_t code;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"kill -TERM $$", 0x100 | SIGTERM},
  };
  for (const Case& c : cases) {
    dir.WriteFile("SHELL", "#!/bin/sh\n" + c.script + "\n");
    chmod((dir / "SHELL").c_str(), 0755);
    ASSERT_FALSE(dos->Execute("X:\\SHELL", "/C copy A B").failed) << c.script;
    EXPECT_EQ(dos->GetChildReturnCode(), c.code) << c.script;
  }
}

TEST_F(PosixRunSafetyTest, AListingTellsTheReadOnlyBitAndWhichFileItIs) {
  dir.MakeDirectory("sub");
  dir.WriteFile("sub/A.TXT", "a");
  dir.WriteFile("sub/B.TXT", "b");
  chmod((dir / "sub/B.TXT").c_str(), 0444);
  auto listed = [this](std::string_view pattern) {
    std::vector<std::pair<std::string, std::uint8_t>> found;
    std::vector<std::string> identities;
    FindArea area;
    for (DosStatus s = dos->FindFirst(pattern, area); !s.failed; s = dos->FindNext(area)) {
      found.emplace_back(area.found_name, area.found_attributes);
      identities.push_back(area.found_identity);
    }
    std::sort(found.begin(), found.end());
    std::sort(identities.begin(), identities.end());
    return std::make_pair(found, identities);
  };
  auto [names, identities] = listed("X:\\SUB\\*.TXT");
  EXPECT_EQ(names, (std::vector<std::pair<std::string, std::uint8_t>>{{"A.TXT", 0},
                                                                     {"B.TXT", 0x01}}));
  ASSERT_EQ(identities.size(), 2u);
  EXPECT_NE(identities[0], identities[1]);
  EXPECT_EQ(listed("x:/sub/../SUB/*.txt").second, identities) << "the same files by another path";
}

}  // namespace
}  // namespace kestrion

namespace kestrion {
namespace {

// What a killed process may leave under a hidden name is tidied away once it
// is an hour old; anything younger may still be in a live process's hands.
TEST(HostNewFile, StaleLeavingsAreRemovedOthersKept) {
  testing::ScratchDirectory dir;
  for (std::string name : {".kestrn-00000001.new", ".kestrn-00000002.new", ".kestrn-notes",
                           "KESTRN.CFG", ".kcommand-00000003.new"}) {
    dir.WriteFile(name, "x");
  }
  timespec old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
  for (std::string name : {".kestrn-00000001.new", ".kestrn-notes", ".kcommand-00000003.new"}) {
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / name).c_str(), old, 0), 0);
  }
  RemoveStaleHostNewFiles(dir.path(), ".kestrn-");
  std::vector<std::string> left = dir.DirectoryOrder();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".kcommand-00000003.new", ".kestrn-00000002.new",
                                            ".kestrn-notes", "KESTRN.CFG"}));
}

TEST(HostNewFile, PutInPlaceReplacesInOneStep) {
  testing::ScratchDirectory dir;
  dir.WriteFile("T", "old");
  int error = -1;
  HostNewFile file = CreateHostNewFile(dir.path(), ".kestrn-", 0644, error);
  ASSERT_GE(file.fd, 0) << error;
  ASSERT_EQ(write(file.fd, "new", 3), 3);
  EXPECT_EQ(dir.ReadFile("T"), "old");
  EXPECT_EQ(PutHostNewFileInPlace(file, dir / "T", true), 0);
  EXPECT_EQ(dir.ReadFile("T"), "new");
  EXPECT_EQ(dir.DirectoryOrder(), std::vector<std::string>{"T"});
}

}  // namespace
}  // namespace kestrion
