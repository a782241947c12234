// What kcommand and the POSIX back end open is what they looked at: a name
// swapped, at the very moment of its open, for a link, a FIFO, a device or
// another file is refused, never followed, read, waited on or emptied.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <functional>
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

using testing::FaultySyscalls;
using testing::SyscallFault;
using testing::ScratchDirectory;

const std::string kSecret = "root only, never a screen";

// The change someone else makes just before the call planned.
std::function<void()> planted_change;
void MakePlantedChange() { planted_change(); }

// The position of the first call logged as wanted, from 1; 0 when there is none.
std::size_t CallNumber(const std::vector<std::string>& log, const std::string& wanted) {
  auto it = std::find(log.begin(), log.end(), wanted);
  return it == log.end() ? 0 : static_cast<std::size_t>(it - log.begin()) + 1;
}

// Puts what make leaves at staging under name, in one rename as a neighbour would.
void Swap(const std::string& name, const std::function<void(const std::string&)>& make) {
  std::string staging = name + ".planted";
  make(staging);
  ASSERT_EQ(rename(staging.c_str(), name.c_str()), 0) << name;
}

struct Plant {
  const char* what;
  std::function<void(const std::string&)> make;
};

// What a neighbour who can write a directory may put under a name there.
std::vector<Plant> Plants(const ScratchDirectory& dir) {
  std::string secret = dir / "secret";
  std::string other = dir / "other";
  return {
      {"a link to a private file",
       [secret](const std::string& at) { ASSERT_EQ(symlink(secret.c_str(), at.c_str()), 0); }},
      {"a link to /dev/zero",
       [](const std::string& at) { ASSERT_EQ(symlink("/dev/zero", at.c_str()), 0); }},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }},
      {"another file",
       [other](const std::string& at) { ASSERT_EQ(link(other.c_str(), at.c_str()), 0); }},
  };
}

class OpenedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.MakeDirectory("SETS");
    dir.WriteFile("SETS/1.ANS", "one ans");
    dir.WriteFile("NOW.ANS", "old ans");
    dir.WriteFile("secret", kSecret);
    chmod((dir / "secret").c_str(), 0600);
    dir.WriteFile("other", "another file");
  }

  // kcommand's copy in this process, with change made just before the call
  // logged as at (none when empty).
  kcommand::Outcome Copy(const std::string& source, const std::string& target,
                         const std::string& at = "", std::function<void()> change = {}) {
    HostPathResolver paths({"KESTRION_DRIVE_C=" + dir.path()});
    std::size_t nth = 0;
    if (!at.empty()) {
      std::vector<std::string> log;
      {
        ScratchDirectory scratch;
        scratch.MakeDirectory("SETS");
        scratch.WriteFile("SETS/1.ANS", "one ans");
        scratch.WriteFile("NOW.ANS", "old ans");
        HostPathResolver scratch_paths({"KESTRION_DRIVE_C=" + scratch.path()});
        FaultySyscalls table;
        kcommand::CopyOneFile(scratch_paths, source, target);
        log = table.Log();
        nth = CallNumber(log, "open " + (scratch / at));
      }
      EXPECT_NE(nth, 0u) << "no open of " << at;
    }
    planted_change = std::move(change);
    FaultySyscalls table(SyscallFault{nth, 0, nth ? MakePlantedChange : nullptr});
    return kcommand::CopyOneFile(paths, source, target);
  }

  ScratchDirectory dir;
};

TEST_F(OpenedFileTest, ASourceSwappedAsItIsOpenedIsNeverCopied) {
  const std::string kLinkRefused = "Access denied - \"C:\\SETS\\1.ANS\" is a symbolic link";
  const std::string kReplaced =
      "Access denied - \"C:\\SETS\\1.ANS\" was replaced while it was being opened";
  for (const Plant& plant : Plants(dir)) {
    kcommand::Outcome outcome = Copy("C:\\SETS\\1.ANS", "C:\\NOW.ANS", "SETS/1.ANS",
                                     [&] { Swap(dir / "SETS/1.ANS", plant.make); });
    bool link = std::string(plant.what).starts_with("a link");
    EXPECT_FALSE(outcome.ok) << plant.what;
    EXPECT_EQ(outcome.message, link ? kLinkRefused : kReplaced) << plant.what;
    EXPECT_EQ(dir.ReadFile("NOW.ANS"), "old ans") << plant.what;
    std::vector<std::string> names = dir.DirectoryOrder();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NOW.ANS", "SETS", "other", "secret"}))
        << plant.what;
    // The next look-up sees the planted entry itself and refuses it so.
    unlink((dir / "SETS/1.ANS").c_str());
    dir.WriteFile("SETS/1.ANS", "one ans");
  }
  EXPECT_EQ(dir.ReadFile("secret"), kSecret);
  EXPECT_EQ(dir.ReadFile("other"), "another file");
}

// The replaced target keeps its permissions only while it is the file that was
// looked at; whatever stands under its name by then gets the source's.
TEST_F(OpenedFileTest, OnlyTheTargetLookedAtKeepsItsPermissions) {
  chmod((dir / "SETS/1.ANS").c_str(), 0600);
  mode_t saved = umask(022);
  struct Case {
    const char* what;
    std::function<void()> change;
    mode_t mode;
  } cases[] = {
      {"unchanged", [] {}, 0664},
      {"a file of the neighbour's, open to all",
       [this] {
         Swap(dir / "NOW.ANS", [](const std::string& at) {
           std::ofstream(at, std::ios::binary) << "planted";
           chmod(at.c_str(), 0666);
         });
       },
       0600},
      {"a link to a private file",
       [this] {
         Swap(dir / "NOW.ANS", [this](const std::string& at) {
           ASSERT_EQ(symlink((dir / "secret").c_str(), at.c_str()), 0);
         });
       },
       0600},
  };
  for (const Case& c : cases) {
    unlink((dir / "NOW.ANS").c_str());
    dir.WriteFile("NOW.ANS", "old ans");
    chmod((dir / "NOW.ANS").c_str(), 0664);
    kcommand::Outcome outcome = Copy("C:\\SETS\\1.ANS", "C:\\NOW.ANS", "NOW.ANS", c.change);
    EXPECT_TRUE(outcome.ok) << c.what << ": " << outcome.message;
    struct stat info;
    ASSERT_EQ(lstat((dir / "NOW.ANS").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what;
    EXPECT_EQ(info.st_mode & 0777, c.mode) << c.what;
    EXPECT_EQ(dir.ReadFile("NOW.ANS"), "one ans") << c.what;
  }
  umask(saved);
  EXPECT_EQ(dir.ReadFile("secret"), kSecret);
  struct stat secret;
  ASSERT_EQ(stat((dir / "secret").c_str(), &secret), 0);
  EXPECT_EQ(secret.st_mode & 0777, 0600u);
}

// A device under the target's name is written straight, but only the device
// looked at.
TEST_F(OpenedFileTest, OnlyTheDeviceLookedAtIsWritten) {
  unlink((dir / "NOW.ANS").c_str());
  if (mknod((dir / "NOW.ANS").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here (needs root)";
  }
  int probe = open((dir / "NOW.ANS").c_str(), O_WRONLY);
  if (probe < 0) GTEST_SKIP() << "devices cannot be opened on this file system (nodev)";
  close(probe);
  kcommand::Outcome written = Copy("C:\\SETS\\1.ANS", "C:\\NOW.ANS");
  EXPECT_TRUE(written.ok) << written.message;
  EXPECT_EQ(written.message, "        1 file(s) copied");

  // The scratch run of Copy has a file there, so its call is found by name all the same.
  kcommand::Outcome refused = Copy("C:\\SETS\\1.ANS", "C:\\NOW.ANS", "NOW.ANS", [this] {
    unlink((dir / "NOW.ANS").c_str());
    Swap(dir / "NOW.ANS", [this](const std::string& at) {
      ASSERT_EQ(symlink((dir / "secret").c_str(), at.c_str()), 0);
    });
  });
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message,
            "Access denied - \"C:\\NOW.ANS\" was replaced while it was being opened");
  EXPECT_EQ(dir.ReadFile("secret"), kSecret);
}

// The output of "> NAME" goes only to the file looked at, and only that one is
// emptied.
TEST_F(OpenedFileTest, OutputGoesOnlyToTheFileLookedAt) {
  for (const Plant& plant : Plants(dir)) {
    dir.WriteFile("LOG.TXT", "old log");
    HostPathResolver paths({"KESTRION_DRIVE_C=" + dir.path()});
    std::size_t nth = 0;
    {
      FaultySyscalls table;
      std::string error;
      int fd = kcommand::OpenOutput(paths, "C:\\LOG.TXT", error);
      ASSERT_GE(fd, 0) << error;
      close(fd);
      nth = CallNumber(table.Log(), "open " + (dir / "LOG.TXT"));
    }
    ASSERT_NE(nth, 0u);
    dir.WriteFile("LOG.TXT", "old log");
    planted_change = [&] { Swap(dir / "LOG.TXT", plant.make); };
    std::string error;
    int fd = -1;
    {
      FaultySyscalls table(SyscallFault{nth, 0, MakePlantedChange});
      fd = kcommand::OpenOutput(paths, "C:\\LOG.TXT", error);
    }
    EXPECT_EQ(fd, -1) << plant.what;
    if (fd >= 0) close(fd);
    EXPECT_EQ(error, "Access denied - \"C:\\LOG.TXT\"") << plant.what;
    unlink((dir / "LOG.TXT").c_str());
  }
  EXPECT_EQ(dir.ReadFile("secret"), kSecret);
  EXPECT_EQ(dir.ReadFile("other"), "another file");
}

// kestrn's own opens by name: the configuration read, and a file written
// through the DOS services, are refused when swapped as they are opened.
TEST_F(OpenedFileTest, KestrnOpensOnlyTheFileLookedAt) {
  dir.WriteFile("KESTRN.CFG", "C:\\NOW\r\nC:\\SETS\r\n1\r\n");
  struct Case {
    const char* what;
    bool create;
  } cases[] = {{"open for reading", false}, {"create over a file", true}};
  for (const Case& c : cases) {
    for (const Plant& plant : Plants(dir)) {
      // Through a link the configuration is opened all the same: a link as the
      // configuration is allowed, so only the file it leads to is compared.
      if (std::string(plant.what) == "a link to a private file") continue;
      // A plain file is what another run's rewrite puts there: looked at again
      // (below).
      if (std::string(plant.what) == "another file") continue;
      std::unique_ptr<DosServices> dos =
          testing::MakeTestServices({"KESTRION_DRIVE_C=" + dir.path()});
      std::size_t nth = 0;
      FileHandle handle = -1;
      {
        FaultySyscalls table;
        DosStatus status = c.create ? dos->Create("C:\\KESTRN.CFG", handle)
                                    : dos->Open("C:\\KESTRN.CFG", AccessMode::kRead, handle);
        ASSERT_FALSE(status.failed) << c.what;
        dos->Close(handle);
        nth = CallNumber(table.Log(), "open " + (dir / "KESTRN.CFG"));
      }
      ASSERT_NE(nth, 0u) << c.what;
      dir.WriteFile("KESTRN.CFG", "C:\\NOW\r\nC:\\SETS\r\n1\r\n");
      planted_change = [&] { Swap(dir / "KESTRN.CFG", plant.make); };
      DosStatus status;
      {
        FaultySyscalls table(SyscallFault{nth, 0, MakePlantedChange});
        status = c.create ? dos->Create("C:\\KESTRN.CFG", handle)
                          : dos->Open("C:\\KESTRN.CFG", AccessMode::kRead, handle);
      }
      EXPECT_TRUE(status.failed) << c.what << ", " << plant.what;
      EXPECT_EQ(status.code, dos_code::kAccessDenied) << c.what << ", " << plant.what;
      EXPECT_EQ(dir.ReadFile("other"), "another file") << c.what << ", " << plant.what;
      unlink((dir / "KESTRN.CFG").c_str());
      dir.WriteFile("KESTRN.CFG", "C:\\NOW\r\nC:\\SETS\r\n1\r\n");
    }
  }
}

// A name that goes over to a new plain file between its look and its open, as a
// configuration does when another run rewrites it, is looked at again and the
// new file opened; one that takes a new file at every look is refused.
TEST_F(OpenedFileTest, ANameReplacedByAPlainFileIsLookedAtAgain) {
  const std::string kOld = "C:\\NOW\r\nC:\\SETS\r\n1\r\n";
  const std::string kNew = "C:\\NOW\r\nC:\\SETS\r\n2\r\n";
  const std::string config = dir / "KESTRN.CFG";
  dir.WriteFile("KESTRN.CFG", kOld);
  std::size_t nth = 0;
  {
    std::unique_ptr<DosServices> dos = testing::MakeTestServices({"KESTRION_DRIVE_C=" + dir.path()});
    FaultySyscalls table;
    FileHandle handle = -1;
    ASSERT_FALSE(dos->Open("C:\\KESTRN.CFG", AccessMode::kRead, handle).failed);
    dos->Close(handle);
    nth = CallNumber(table.Log(), "open " + config);
  }
  ASSERT_NE(nth, 0u);
  planted_change = [&] {
    Swap(config, [&](const std::string& at) { std::ofstream(at, std::ios::binary) << kNew; });
  };
  struct Case {
    const char* what;
    std::string again_before;  // empty: replaced once
    bool opened;
  } cases[] = {{"replaced once", "", true}, {"replaced at every look", "open " + config, false}};
  for (const Case& c : cases) {
    dir.WriteFile("KESTRN.CFG", kOld);
    std::unique_ptr<DosServices> dos = testing::MakeTestServices({"KESTRION_DRIVE_C=" + dir.path()});
    FileHandle handle = -1;
    DosStatus status;
    {
      FaultySyscalls table(SyscallFault{nth, 0, MakePlantedChange, 0, c.again_before});
      status = dos->Open("C:\\KESTRN.CFG", AccessMode::kRead, handle);
    }
    EXPECT_EQ(status.failed, !c.opened) << c.what;
    if (c.opened) {
      std::uint8_t bytes[64] = {};
      std::size_t count = 0;
      ASSERT_FALSE(dos->Read(handle, bytes, sizeof bytes, count).failed) << c.what;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), count), kNew) << c.what;
      dos->Close(handle);
    } else {
      EXPECT_EQ(status.code, dos_code::kAccessDenied) << c.what;
      EXPECT_EQ(AccountOf(status), "C:\\KESTRN.CFG (" + config +
                                       "): replaced by another file while it was being opened")
          << c.what;
    }
  }
}

// A whole run whose configuration is swapped for a FIFO as it is opened: refused
// at once with 75, and nothing deleted.
TEST_F(OpenedFileTest, ARunWhoseConfigurationIsSwappedAsItIsOpenedDeletesNothing) {
  const std::string kConfig = "C:\\NOW\r\nC:\\SETS\r\n1\r\n";
  dir.WriteFile("KESTRN.CFG", kConfig);
  // Where the clean run opens it, on a board whose lock file the first run
  // made, as the planted run finds it; the board is put back as it was after.
  ASSERT_EQ(testing::RunRotationInProcess(dir, {}).exit_code, 0);
  dir.WriteFile("KESTRN.CFG", kConfig);
  testing::HostRun clean = testing::RunRotationInProcess(dir, {});
  ASSERT_EQ(clean.exit_code, 0) << clean.errors;
  std::size_t nth = CallNumber(clean.log, "open " + (dir / "KESTRN.CFG"));
  ASSERT_NE(nth, 0u);
  dir.WriteFile("KESTRN.CFG", kConfig);
  dir.WriteFile("NOW.ANS", "old ans");

  planted_change = [&] {
    Swap(dir / "KESTRN.CFG", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); });
  };
  testing::HostRun run = testing::RunRotationInProcess(dir, {nth, 0, MakePlantedChange});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.console, testing::kBanner + testing::kMissingLine);
  EXPECT_EQ(run.errors,
            "kestrn: reading the configuration: C:\\KESTRN.CFG (" + dir.path() +
                "/KESTRN.CFG): replaced by another file while it was being opened (error 75)\n");
  EXPECT_EQ(dir.ReadFile("NOW.ANS"), "old ans");
}

// A hidden new file of kcommand's left by a kill is tidied by the next copy
// into its directory once it is an hour old, also where new files have no
// name until they are complete.
TEST_F(OpenedFileTest, OldLeftoversAreTidiedOnEveryCopy) {
  int unnamed = open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (unnamed < 0) GTEST_SKIP() << "this file system has no unnamed files (O_TMPFILE)";
  close(unnamed);
  auto age = [this](const std::string& name, time_t seconds) {
    dir.WriteFile(name, "left by a kill");
    timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
  };
  age(".kcommand-0000000a.new", 2 * 3600);
  age(".kcommand-0000000b.new", 60);
  age(".kcommand-notes", 2 * 3600);
  age(".kestrn-0000000c.new", 2 * 3600);
  // Replacing a file (the new file is named just before its rename) and making one.
  for (const char* target : {"C:\\NOW.ANS", "C:\\NEW.ANS"}) {
    age(".kcommand-0000000a.new", 2 * 3600);
    kcommand::Outcome outcome = Copy("C:\\SETS\\1.ANS", target);
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_FALSE(dir.Exists(".kcommand-0000000a.new")) << target;
  }
  std::vector<std::string> names = dir.DirectoryOrder();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".kcommand-0000000b.new", ".kcommand-notes",
                                             ".kestrn-0000000c.new", "NEW.ANS", "NOW.ANS", "SETS",
                                             "other", "secret"}));
}

}  // namespace
}  // namespace kestrion
