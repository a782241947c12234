// Look-ups and tidying on a file system whose changes no watch sees here (a
// share, a FUSE mount), stood in for by a statfs answer of FUSE's: the names
// of a directory are read once for the look-ups of other letter cases, never
// one look per case, and read again as soon as the directory's times show a
// change that is not the run's own; kcommand's stale hidden files are tidied
// once, not at every copy.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kcommand/copy_command.h"
#include "kcommand/copy_file.h"
#include "programs/program_runner.h"
#include "support/faulty_syscalls.h"
#include "system/posix/posix_dos_services.h"
#include "system/posix/posix_syscalls.h"

#ifndef FUSE_SUPER_MAGIC
#define FUSE_SUPER_MAGIC 0x65735546
#endif

namespace kestrion {
namespace {

using testing::FaultySyscalls;
using testing::ScratchDirectory;
using Names = std::vector<std::string>;

const std::string kCopied = "        1 file(s) copied\r\n";

// The table in force, but every file system is FUSE's; one at a time within
// another of its kind.
class OnAShare {
 public:
  OnAShare() : previous_(under_), table_(CurrentSyscalls()) {
    under_ = &CurrentSyscalls();
    table_.statfs = [](const char* path, struct statfs* info) {
      int result = under_->statfs(path, info);
      if (result == 0) info->f_type = FUSE_SUPER_MAGIC;
      return result;
    };
    scope_.emplace(table_);
  }
  ~OnAShare() {
    scope_.reset();
    under_ = previous_;
  }
  OnAShare(const OnAShare&) = delete;
  OnAShare& operator=(const OnAShare&) = delete;

 private:
  static inline const HostSyscalls* under_ = nullptr;
  const HostSyscalls* previous_;
  HostSyscalls table_;
  std::optional<ScopedHostSyscalls> scope_;
};

// The calls that look at names: every fstatat (a try of one case) and every
// opendir (a read of a whole directory).
Names Looks(const std::vector<std::string>& log) {
  Names looks;
  for (const std::string& call : log) {
    if (call.starts_with("fstatat") || call.starts_with("opendir")) looks.push_back(call);
  }
  return looks;
}

void Age(const ScratchDirectory& dir, const std::string& name, time_t seconds) {
  dir.WriteFile(name, "left by a kill");
  timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
}

// Someone else's change a moment later: on a file system whose times move by
// clock ticks, a change within the tick of the run's own cannot be told from it.
void ChangeLater(const ScratchDirectory& dir, const std::string& name, const std::string& bytes) {
  usleep(20 * 1000);
  dir.WriteFile(name, bytes);
}

Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

class ShareLookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk.MakeDirectory("SETS");
    disk.MakeDirectory("NOW");
    disk.WriteFile("SETS/7.000", "first screen\r\n");
    disk.WriteFile("SETS/7.001", "second screen\r\n");
    disk.WriteFile("NOW/OTHER.TXT", "other");
    PosixHostSetup setup;
    setup.environment = {"KESTRION_DRIVE_C=" + disk.path()};
    setup.terminal_path = "/nonexistent/terminal";
    setup.built_in_interpreter = kcommand::KcommandInThisProcess(KCOMMAND_PROGRAM);
    dos = MakePosixDosServices(std::move(setup));
  }

  Names List(std::string_view pattern) {
    Names names;
    FindArea area;
    for (DosStatus found = dos->FindFirst(pattern, area); !found.failed;
         found = dos->FindNext(area)) {
      names.push_back(area.found_name);
    }
    return Sorted(names);
  }

  // The copy made in this process, and the looks at names it made.
  Names Copy(const std::string& tail) {
    FaultySyscalls counting;
    OnAShare counted;
    EXPECT_FALSE(dos->Execute(KCOMMAND_PROGRAM, tail).failed) << tail;
    EXPECT_EQ(dos->GetChildReturnCode(), 0u) << tail;
    return Looks(counting.Log());
  }

  OnAShare share;
  ScratchDirectory disk;
  std::unique_ptr<DosServices> dos;
};

// A target of six letters (64 cases) is looked up among the names of the
// run's listing, and the stale hidden files are looked for once: two copies
// read the target directory once between them. A name that someone else
// made meanwhile in another case changes the directory's times, and the next
// look-up reads it again and replaces that file.
TEST_F(ShareLookupsTest, CopiesLookUpOtherCasesInTheNamesReadOnce) {
  Age(disk, "NOW/.kcommand-0000000a.new", 2 * 3600);
  ASSERT_EQ(List("C:\\NOW\\*.*"), (Names{"OTHER.TXT"}));
  const std::string now = disk.path() + "/NOW";

  EXPECT_EQ(Copy("/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000 > nul"), (Names{"opendir " + now}));
  EXPECT_EQ(Copy("/C copy C:\\SETS\\7.001 C:\\NOW\\SCREEN.001 > nul"), (Names{}));

  ChangeLater(disk, "NOW/screen.002", "made elsewhere");
  EXPECT_EQ(Copy("/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.002 > nul"), (Names{"opendir " + now}));

  EXPECT_EQ(Sorted(disk.DirectoryOrder("NOW")),
            (Names{"OTHER.TXT", "SCREEN.000", "SCREEN.001", "screen.002"}));
  EXPECT_EQ(disk.ReadFile("NOW/SCREEN.000"), "first screen\r\n");
  EXPECT_EQ(disk.ReadFile("NOW/SCREEN.001"), "second screen\r\n");
  EXPECT_EQ(disk.ReadFile("NOW/screen.002"), "first screen\r\n");

  // A listing on a share is never served from what was read before.
  FaultySyscalls counting;
  OnAShare counted;
  EXPECT_EQ(List("C:\\NOW\\*.*"), (Names{"OTHER.TXT", "SCREEN.000", "SCREEN.001", "SCREEN.002"}));
  EXPECT_EQ(Looks(counting.Log()), (Names{"opendir " + now}));
}

// The back end's look-up of one name takes the names read once too, the exact
// name by a look of its own; a change by someone else means a fresh read.
TEST_F(ShareLookupsTest, OneNameIsFoundInTheNamesReadOnce) {
  disk.WriteFile("NOW/Logo.Ans", "logo");
  ASSERT_EQ(List("C:\\NOW\\*.*"), (Names{"LOGO.ANS", "OTHER.TXT"}));
  const std::string now = disk.path() + "/NOW";
  struct Case {
    const char* pattern;
    Names found;
    Names looks;
    void (*change)(const ScratchDirectory&);
  } cases[] = {
      {"C:\\NOW\\other.txt", {"OTHER.TXT"}, {}, nullptr},
      {"C:\\NOW\\LOGO.ANS", {"LOGO.ANS"}, {}, nullptr},
      {"C:\\NOW\\MISSING.TXT", {}, {}, nullptr},
      {"C:\\NOW\\NEW.TXT",
       {"NEW.TXT"},
       {"opendir " + now},
       [](const ScratchDirectory& dir) { ChangeLater(dir, "NOW/new.txt", "new"); }},
      {"C:\\NOW\\NEW.TXT", {"NEW.TXT"}, {}, nullptr},
  };
  for (const Case& c : cases) {
    if (c.change) c.change(disk);
    FaultySyscalls counting;
    OnAShare counted;
    EXPECT_EQ(List(c.pattern), c.found) << c.pattern;
    EXPECT_EQ(Looks(counting.Log()), c.looks) << c.pattern;
  }
}

// kcommand started once per copy has nothing kept: on a share, one read of a
// small directory costs fewer round trips than the 64 cases of a missing
// target, and the directory is read instead; on a local disk, where a try
// costs none, the cases are tried as before. (The second read is the look for
// stale hidden files that a copy without a session makes.)
TEST(ShareLookups, AOneOffLookUpReadsASmallDirectoryOnAShare) {
  for (bool on_share : {true, false}) {
    ScratchDirectory disk;
    disk.MakeDirectory("SETS");
    disk.MakeDirectory("NOW");
    disk.WriteFile("SETS/7.000", "first screen\r\n");
    disk.WriteFile("NOW/OTHER.TXT", "other");
    HostPathResolver paths({"KESTRION_DRIVE_C=" + disk.path()});
    std::optional<OnAShare> share;
    if (on_share) share.emplace();
    FaultySyscalls counting;
    std::optional<OnAShare> counted;
    if (on_share) counted.emplace();
    kcommand::Outcome outcome = kcommand::CopyOneFile(paths, "C:\\SETS\\7.000", "C:\\NOW\\SCREEN.000");
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.message, "        1 file(s) copied");
    Names looks = Looks(counting.Log());
    long tries = std::count_if(looks.begin(), looks.end(),
                               [](const std::string& call) { return call.starts_with("fstatat"); });
    Names reads;
    std::copy_if(looks.begin(), looks.end(), std::back_inserter(reads),
                 [](const std::string& call) { return call.starts_with("opendir"); });
    const std::string now = disk.path() + "/NOW";
    EXPECT_EQ(tries, on_share ? 0 : 64) << on_share;
    EXPECT_EQ(reads, on_share ? (Names{"opendir " + now, "opendir " + now}) : (Names{"opendir " + now}))
        << on_share;
    EXPECT_EQ(Sorted(disk.DirectoryOrder("NOW")), (Names{"OTHER.TXT", "SCREEN.000"})) << on_share;
    EXPECT_EQ(disk.ReadFile("NOW/SCREEN.000"), "first screen\r\n") << on_share;
  }
}

// kcommand started once per copy tidies a directory and writes the time on it;
// the next ones within ten minutes read it no more. A time that cannot be
// trusted (ahead of now, unreadable, too old) means a tidy all the same: a
// neighbour who may write the directory can put tidying off, never stop it.
TEST(ShareTidying, AChildTidiesOnceAndWritesWhenOnTheDirectory) {
  struct Case {
    const char* name;
    std::optional<std::string> mark;  // the time found on the directory
    bool tidied;
  } cases[] = {
      {"no mark", std::nullopt, true},
      {"a minute ago", std::to_string(time(nullptr) - 60), false},
      {"eleven minutes ago", std::to_string(time(nullptr) - 11 * 60), true},
      {"an hour ahead", std::to_string(time(nullptr) + 3600), true},
      {"not a time", "12x", true},
      {"empty", "", true},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    if (setxattr(dir.path().c_str(), "user.kestrion.test", "1", 1, 0) != 0) {
      GTEST_SKIP() << "this file system keeps no extended attributes on a directory";
    }
    dir.WriteFile("2.ANS", "screen");
    Age(dir, ".kcommand-0000000a.new", 2 * 3600);
    if (c.mark) {
      ASSERT_EQ(setxattr(dir.path().c_str(), "user.kcommand.tidied", c.mark->data(),
                         c.mark->size(), 0),
                0);
    }
    time_t before = time(nullptr);
    testing::ProgramResult run = testing::RunProgram(
        {KCOMMAND_PROGRAM, "/C", "copy", "2.ANS", "LOGO.ANS"}, {"KESTRION_DRIVE_C=" + dir.path()},
        dir.path());
    time_t after = time(nullptr);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(run.out, kCopied) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    Names expected = c.tidied ? Names{"2.ANS", "LOGO.ANS"}
                              : Names{".kcommand-0000000a.new", "2.ANS", "LOGO.ANS"};
    EXPECT_EQ(Sorted(dir.DirectoryOrder()), expected) << c.name;
    char value[32] = {};
    ssize_t size = getxattr(dir.path().c_str(), "user.kcommand.tidied", value, sizeof value - 1);
    ASSERT_GT(size, 0) << c.name;
    if (c.tidied) {
      long long written = std::stoll(value);
      EXPECT_TRUE(written >= before && written <= after) << c.name << ": " << value;
    } else {
      EXPECT_EQ(std::string(value, static_cast<std::size_t>(size)), *c.mark) << c.name;
    }
  }
}

// The same through a neighbour: in a directory that anyone may write, another
// user can put a time on it too, and one ahead of the clock is not taken.
TEST(ShareTidying, ANeighboursTimeAheadOfTheClockPutsNothingOff) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user (nobody)";
  ScratchDirectory dir;
  if (setxattr(dir.path().c_str(), "user.kestrion.test", "1", 1, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no extended attributes on a directory";
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  dir.WriteFile("2.ANS", "screen");
  Age(dir, ".kcommand-0000000a.new", 2 * 3600);
  std::string ahead = std::to_string(time(nullptr) + 3600);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool written = setgid(65534) == 0 && setuid(65534) == 0 &&
                   setxattr(dir.path().c_str(), "user.kcommand.tidied", ahead.data(), ahead.size(),
                            0) == 0;
    _exit(written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody could not write the time";
  testing::ProgramResult run = testing::RunProgram(
      {KCOMMAND_PROGRAM, "/C", "copy", "2.ANS", "LOGO.ANS"}, {"KESTRION_DRIVE_C=" + dir.path()},
      dir.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kCopied);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Sorted(dir.DirectoryOrder()), (Names{"2.ANS", "LOGO.ANS"}));
}

}  // namespace
}  // namespace kestrion
