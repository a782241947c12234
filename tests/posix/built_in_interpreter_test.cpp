// The copies kestrn makes itself when COMSPEC names its own kcommand, against
// the same copies made by kcommand started as a child: the same outcome, the
// same output and the same files, byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kcommand/copy_command.h"
#include "programs/program_runner.h"
#include "support/faulty_syscalls.h"
#include "support/host_devices.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

const std::string kCopied = "        1 file(s) copied\r\n";
constexpr char kScreenLiteral[] = "\x1b[1;33mscreen\r\n\x00\xff\x1a";
const std::string kScreen(kScreenLiteral, sizeof kScreenLiteral - 1);

constexpr time_t kPlantedTime = 1700000000;

// Every entry under the directory, links not followed: its kind, permissions,
// size and bytes (a link's target), and a file's modification time when it is
// the planted one.
std::string DescribeTree(const std::string& top) {
  std::vector<std::string> lines;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
    std::string relative = fs::relative(entry.path(), top).string();
    struct stat info;
    if (lstat(entry.path().c_str(), &info) != 0) {
      lines.push_back(relative + " vanished");
      continue;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    std::string line = relative + " " + mode;
    if (relative.find("/.kcommand-") != std::string::npos) {
      line += " hidden new file";  // of its own age
    } else if (S_ISLNK(info.st_mode)) {
      line += " link to " + fs::read_symlink(entry.path()).string();
    } else if (S_ISFIFO(info.st_mode)) {
      line += " fifo";
    } else if (S_ISDIR(info.st_mode)) {
      line += " directory";
    } else {
      std::string bytes;
      if (FILE* file = std::fopen(entry.path().c_str(), "rb")) {
        for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
        std::fclose(file);
      }
      // A copy keeps its source's planted time; a file the run makes anew (an
      // output file) has the clock's, which two runs need not share.
      std::string time = info.st_mtim.tv_sec == kPlantedTime ? std::to_string(kPlantedTime)
                                                             : std::string("made now");
      line += " file " + time + " [" + bytes + "]";
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string tree;
  for (const std::string& line : lines) tree += line + "\n";
  return tree;
}

// A fixed time on every file planted, so that the copies' times (the sources')
// are the same in both ways; kcommand's hidden new files keep the age they
// were planted with.
void FixTimes(const std::string& top) {
  timespec times[2] = {{kPlantedTime, 0}, {kPlantedTime, 0}};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
    if (entry.path().filename().string().starts_with(".kcommand-")) continue;
    utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

struct Outcome {
  bool failed = false;
  unsigned code = 0;         // the DOS code of a failed Execute
  unsigned return_code = 0;  // 4Dh's
  std::string output;        // what reached standard output
  std::string tree;          // the disk afterwards
  int built_in_runs = 0;

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "failed " << o.failed << " code " << o.code << " return " << o.return_code
             << " output [" << o.output << "] built-in runs " << o.built_in_runs << "\n"
             << o.tree;
}

// Runs one command tail through kcommand on a fresh disk the plant made: in
// this process when built_in, else as a child; the back end lists the listed
// patterns first, as a run does before its copies.
Outcome RunOnce(bool built_in, const std::function<void(const ScratchDirectory&)>& plant,
                const std::string& tail, const std::string& program = KCOMMAND_PROGRAM,
                const std::vector<std::string>& listed = {}) {
  ScratchDirectory disk;
  ScratchDirectory elsewhere;
  plant(disk);
  FixTimes(disk.path());
  Outcome outcome;
  PosixHostSetup setup;
  setup.environment = {"KESTRION_DRIVE_C=" + disk.path(), "KESTRION_DRIVE_E=" + elsewhere.path()};
  setup.terminal_path = "/nonexistent/terminal";
  if (built_in) {
    BuiltInInterpreter kcommand = kcommand::KcommandInThisProcess(KCOMMAND_PROGRAM);
    setup.built_in_interpreter = {
        .host_path = kcommand.host_path,
        .run = [run = kcommand.run, &outcome](const std::vector<std::string>& environment,
                                              std::string_view command_tail,
                                              KnownDirectoryNames& known_names) {
          ++outcome.built_in_runs;
          return run(environment, command_tail, known_names);
        }};
  }
  std::unique_ptr<DosServices> dos = MakePosixDosServices(std::move(setup));
  for (const std::string& pattern : listed) {
    FindArea area;
    for (DosStatus found = dos->FindFirst(pattern, area); !found.failed;
         found = dos->FindNext(area)) {
    }
  }

  // Standard output, the child's and this process's, goes to a file for the call.
  std::string captured = elsewhere / "stdout";
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(file, STDOUT_FILENO);
  close(file);
  DosStatus status = dos->Execute(program, tail);
  dup2(saved, STDOUT_FILENO);
  close(saved);

  outcome.failed = status.failed;
  outcome.code = status.failed ? status.code : 0;
  outcome.return_code = dos->GetChildReturnCode();
  outcome.output = elsewhere.ReadFile("stdout").value_or("<none>");
  outcome.tree = DescribeTree(disk.path());
  return outcome;
}

void Nothing(const ScratchDirectory&) {}

void Screens(const ScratchDirectory& disk) {
  disk.MakeDirectory("SETS");
  disk.MakeDirectory("NOW");
  disk.WriteFile("SETS/7.000", kScreen);
  disk.WriteFile("SETS/7.001", "second screen\r\n");
  chmod((disk / "SETS/7.001").c_str(), 0640);
}

struct CopyCase {
  const char* name;
  std::function<void(const ScratchDirectory&)> plant;
  std::string tail;
  unsigned return_code;
  std::string output;
  std::string never_left = "";  // a name the disk must not hold afterwards
};

std::vector<CopyCase> CopyCases() {
  return {
      {"plain", Screens, "/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000 > nul", 0, ""},
      {"plain, said on standard output", Screens, "/C copy C:\\SETS\\7.001 C:\\NOW\\SCREEN.001",
       0, kCopied},
      {"replaced target keeps its permissions",
       [](const ScratchDirectory& disk) {
         Screens(disk);
         disk.WriteFile("NOW/Screen.000", "an old and longer screen");
         chmod((disk / "NOW/Screen.000").c_str(), 0664);
       },
       "/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000 > nul", 0, ""},
      {"into a directory", Screens, "/C copy C:\\SETS\\7.001 C:\\NOW", 0, kCopied},
      {"output to a file", Screens, "/C copy C:\\SETS\\7.000 C:\\NOW\\S.000 > C:\\LOG.TXT", 0, ""},
      {"stale new file tidied, a fresh one kept",
       [](const ScratchDirectory& disk) {
         Screens(disk);
         disk.WriteFile("NOW/.kcommand-OLDOLDOL.new", "left by a kill");
         disk.WriteFile("NOW/.kcommand-NEWNEWNE.new", "being written");
         timespec two_hours_ago[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
         utimensat(AT_FDCWD, (disk / "NOW/.kcommand-OLDOLDOL.new").c_str(), two_hours_ago, 0);
       },
       "/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000 > nul", 0, "", ".kcommand-OLDOLDOL.new"},
      {"source gone", Screens, "/C copy C:\\SETS\\7.999 C:\\NOW\\SCREEN.999", 1,
       "File not found - \"C:\\SETS\\7.999\"\r\n"},
      {"read-only target",
       [](const ScratchDirectory& disk) {
         Screens(disk);
         disk.WriteFile("NOW/SCREEN.000", "old");
         chmod((disk / "NOW/SCREEN.000").c_str(), 0444);
       },
       "/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000", 1,
       "Access denied - \"C:\\NOW\\SCREEN.000\" is read-only\r\n"},
      {"hidden target",
       [](const ScratchDirectory& disk) {
         Screens(disk);
         disk.WriteFile("NOW/SCREEN.000", "old");
         disk.SetDosAttributes("NOW/SCREEN.000", 0x2);
       },
       "/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000", 1,
       "Access denied - \"C:\\NOW\\SCREEN.000\" is hidden or system\r\n"},
      {"onto itself", Screens, "/C copy C:\\SETS\\7.000 c:\\sets\\7.000", 1,
       "File cannot be copied onto itself\r\n"},
      {"source a planted link",
       [](const ScratchDirectory& disk) {
         Screens(disk);
         disk.WriteFile("SECRET", "not a screen");
         ASSERT_EQ(symlink("../SECRET", (disk / "SETS/7.002").c_str()), 0);
       },
       "/C copy C:\\SETS\\7.002 C:\\NOW\\SCREEN.002", 1,
       "Access denied - \"C:\\SETS\\7.002\" is a symbolic link\r\n"},
      {"target a planted link",
       [](const ScratchDirectory& disk) {
         Screens(disk);
         disk.WriteFile("SECRET", "kept");
         ASSERT_EQ(symlink("../SECRET", (disk / "NOW/SCREEN.000").c_str()), 0);
       },
       "/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000", 1,
       "Access denied - \"C:\\NOW\\SCREEN.000\" is a symbolic link\r\n"},
      {"source a planted FIFO",
       [](const ScratchDirectory& disk) {
         Screens(disk);
         mkfifo((disk / "SETS/7.002").c_str(), 0666);
       },
       "/C copy C:\\SETS\\7.002 C:\\NOW\\SCREEN.002", 1,
       "Only single files can be copied - \"C:\\SETS\\7.002\" is not one\r\n"},
      {"target a planted FIFO",
       [](const ScratchDirectory& disk) {
         Screens(disk);
         mkfifo((disk / "NOW/SCREEN.000").c_str(), 0666);
       },
       "/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000", 1, "Access denied - \"C:\\NOW\\SCREEN.000\"\r\n"},
      {"output to a planted link",
       [](const ScratchDirectory& disk) {
         Screens(disk);
         disk.WriteFile("KEEP", "keep");
         ASSERT_EQ(symlink("KEEP", (disk / "LOG.TXT").c_str()), 0);
       },
       "/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000 > C:\\LOG.TXT", 1,
       "kcommand: Access denied - \"C:\\LOG.TXT\"\r\n"},
      {"output to the source", Screens, "/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000 > C:\\SETS\\7.000",
       1, "kcommand: The output cannot go to the file being copied - \"C:\\SETS\\7.000\"\r\n"},
      {"full device", Screens, "/C copy C:\\SETS\\7.000 /dev/full", 1, "Insufficient disk space\r\n"},
      {"unknown command", Nothing, "/C del C:\\SETS\\7.000 > nul", 1, ""},
      {"missing directory", Screens, "/C copy C:\\SETS\\7.000 C:\\NODIR\\SCREEN.000", 1,
       "Path not found - \"C:\\NODIR\\SCREEN.000\"\r\n"},
      {"target there in another case",
       [](const ScratchDirectory& disk) {
         Screens(disk);
         disk.WriteFile("NOW/screen.000", "old");
       },
       "/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000 > nul", 0, ""},
      {"target there in two other cases",
       [](const ScratchDirectory& disk) {
         Screens(disk);
         disk.WriteFile("NOW/screen.000", "old");
         disk.WriteFile("NOW/Screen.000", "older");
       },
       "/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000 > nul", 0, ""},
  };
}

void ExpectTheSameBothWays(const std::vector<std::string>& listed) {
  for (const CopyCase& c : CopyCases()) {
    Outcome inside = RunOnce(true, c.plant, c.tail, KCOMMAND_PROGRAM, listed);
    Outcome child = RunOnce(false, c.plant, c.tail);
    EXPECT_EQ(inside.built_in_runs, 1) << c.name;
    EXPECT_FALSE(inside.failed) << c.name;
    EXPECT_EQ(inside.return_code, c.return_code) << c.name;
    EXPECT_EQ(inside.output, c.output) << c.name;
    if (!c.never_left.empty()) {
      EXPECT_EQ(inside.tree.find(c.never_left), std::string::npos) << c.name;
      EXPECT_NE(inside.tree.find(".kcommand-NEWNEWNE.new"), std::string::npos) << c.name;
    }
    child.built_in_runs = inside.built_in_runs;
    EXPECT_EQ(inside, child) << c.name;
  }
}

TEST(BuiltInInterpreter, MakesEveryCopyAsTheChildDoes) { ExpectTheSameBothWays({}); }

// The names of directories the run has listed serve the copies made in its
// process: the same copies as a child's, which knows none of them.
TEST(BuiltInInterpreter, MakesEveryCopyAsTheChildDoesInDirectoriesTheRunListed) {
  ExpectTheSameBothWays({"C:\\*.*", "C:\\SETS\\*.*", "C:\\NOW\\*.*"});
}

TEST(BuiltInInterpreter, AFullDiskLeavesTheSameFilesBothWays) {
  auto plant = [](const ScratchDirectory& disk) {
    disk.WriteFile("BIG.ANS", std::string(256 * 1024, 'b'));
  };
  std::vector<Outcome> outcomes;
  for (bool built_in : {true, false}) {
    testing::SmallDisk small("size=64k");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    small.directory().WriteFile("LOGO.ANS", "old screen");
    std::string tail = "/C copy C:\\BIG.ANS " + small.path() + "/LOGO.ANS";
    Outcome outcome = RunOnce(built_in, plant, tail);
    outcome.tree += DescribeTree(small.path());
    outcome.built_in_runs = 0;
    outcomes.push_back(outcome);
  }
  EXPECT_EQ(outcomes[0].return_code, 1u);
  EXPECT_EQ(outcomes[0].output, "Insufficient disk space\r\n");
  EXPECT_EQ(outcomes[0], outcomes[1]);
}

// After the run's listings, a copy to a missing name tries none of its other
// cases and reads no directory, not even for stale hidden files; the names it
// adds keep the listings served without a read.
TEST(BuiltInInterpreter, CopiesIntoAListedDirectoryLookNothingElseUp) {
  ScratchDirectory disk;
  Screens(disk);
  disk.WriteFile("NOW/OTHER.TXT", "other");
  PosixHostSetup setup;
  setup.environment = {"KESTRION_DRIVE_C=" + disk.path()};
  setup.terminal_path = "/nonexistent/terminal";
  setup.built_in_interpreter = kcommand::KcommandInThisProcess(KCOMMAND_PROGRAM);
  std::unique_ptr<DosServices> dos = MakePosixDosServices(std::move(setup));
  auto list = [&](std::string_view pattern) {
    std::vector<std::string> names;
    FindArea area;
    for (DosStatus found = dos->FindFirst(pattern, area); !found.failed;
         found = dos->FindNext(area)) {
      names.push_back(area.found_name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_EQ(list("C:\\SETS\\*.*"), (std::vector<std::string>{"7.000", "7.001"}));
  ASSERT_EQ(list("C:\\NOW\\*.*"), (std::vector<std::string>{"OTHER.TXT"}));

  std::vector<std::string> looks;
  for (const char* tail : {"/C copy C:\\SETS\\7.000 C:\\NOW\\SCREEN.000 > nul",
                           "/C copy C:\\SETS\\7.001 C:\\NOW\\SCREEN.001 > nul"}) {
    testing::FaultySyscalls counting;
    ASSERT_FALSE(dos->Execute(KCOMMAND_PROGRAM, tail).failed) << tail;
    EXPECT_EQ(dos->GetChildReturnCode(), 0u) << tail;
    for (const std::string& call : counting.Log()) {
      if (call.starts_with("fstatat") || call.starts_with("opendir")) looks.push_back(call);
    }
  }
  EXPECT_EQ(looks, std::vector<std::string>{});

  testing::FaultySyscalls counting;
  EXPECT_EQ(list("C:\\NOW\\*.*"),
            (std::vector<std::string>{"OTHER.TXT", "SCREEN.000", "SCREEN.001"}));
  EXPECT_EQ(std::count_if(counting.Log().begin(), counting.Log().end(),
                          [](const std::string& call) { return call.starts_with("opendir"); }),
            0);
  EXPECT_EQ(*disk.ReadFile("NOW/SCREEN.000"), kScreen);
  EXPECT_EQ(*disk.ReadFile("NOW/SCREEN.001"), "second screen\r\n");
}

// Only the very file is kestrn's own kcommand: a copy of it elsewhere and a
// script that starts it are other interpreters, run as children; a link to it
// leads to the file itself.
TEST(BuiltInInterpreter, OnlyTheVeryFileRunsInThisProcess) {
  ScratchDirectory bin;
  fs::copy_file(KCOMMAND_PROGRAM, bin / "kcommand");
  chmod((bin / "kcommand").c_str(), 0755);
  bin.WriteFile("wrapper", std::string("#!/bin/sh\nexec ") + KCOMMAND_PROGRAM + " \"$@\"\n");
  chmod((bin / "wrapper").c_str(), 0755);
  ASSERT_EQ(symlink(KCOMMAND_PROGRAM, (bin / "linked").c_str()), 0);
  struct Case {
    std::string program;
    int built_in_runs;
  } cases[] = {
      {KCOMMAND_PROGRAM, 1},
      {bin / "linked", 1},
      {bin / "kcommand", 0},
      {bin / "wrapper", 0},
  };
  for (const Case& c : cases) {
    Outcome outcome =
        RunOnce(true, Screens, "/C copy C:\\SETS\\7.001 C:\\NOW\\SCREEN.001", c.program);
    EXPECT_EQ(outcome.built_in_runs, c.built_in_runs) << c.program;
    EXPECT_EQ(outcome.return_code, 0u) << c.program;
    EXPECT_EQ(outcome.output, kCopied) << c.program;
    EXPECT_EQ(outcome.tree,
              "NOW 0755 directory\n"
              "NOW/SCREEN.001 0640 file 1700000000 [second screen\r\n]\n"
              "SETS 0755 directory\n"
              "SETS/7.000 0644 file 1700000000 [" + kScreen + "]\n"
                  "SETS/7.001 0640 file 1700000000 [second screen\r\n]\n")
        << c.program;
  }
}

}  // namespace
}  // namespace kestrion
