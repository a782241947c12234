// Whole runs of the built kestrn on real directories under what unattended runs
// meet: kills at every step, a full disk, and two runs on one configuration at
// once. Whatever happens, the configuration holds its old or its new lines, and
// the next run puts everything right.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "programs/program_runner.h"
#include "shared/console_texts.h"

namespace kestrion::testing {
namespace {

const std::string kStrace = "/usr/bin/strace";

// Three sets of two screens each; set 1 installed as NOW, the configuration
// naming set 2.
class Board {
 public:
  explicit Board(const std::string& root) : root_(root) {}

  void Lay() const {
    Write("SETS/1.ANS", "one ans");
    Write("SETS/1.ASC", "one asc");
    Write("SETS/2.ANS", "two ans");
    Write("SETS/2.ASC", "two asc");
    Write("SETS/3.ANS", "three ans");
    Write("SETS/3.ASC", "three asc");
    Write("NOW.ANS", "one ans");
    Write("NOW.ASC", "one asc");
    Write("KESTRN.CFG", Config("2"));
  }
  static std::string Config(const std::string& number) {
    return "C:\\NOW\r\nC:\\SETS\\\r\n" + number + "\r\n";
  }
  // The configuration's number, or "" when it is not one of the board's.
  std::string Number() const {
    for (std::string n : {"1", "2", "3"}) {
      if (Read("KESTRN.CFG") == Config(n)) return n;
    }
    return "";
  }
  static std::string Name(const std::string& number) {
    return number == "1" ? "one" : number == "2" ? "two" : "three";
  }
  bool Installed(const std::string& number) const {
    return Read("NOW.ANS") == Name(number) + " ans" && Read("NOW.ASC") == Name(number) + " asc";
  }
  bool SetsIntact() const {
    for (std::string n : {"1", "2", "3"}) {
      if (Read("SETS/" + n + ".ANS") != Name(n) + " ans") return false;
      if (Read("SETS/" + n + ".ASC") != Name(n) + " asc") return false;
    }
    return true;
  }
  // Every name in the board's top directory.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(root_ + "/" + relative).parent_path());
    std::ofstream(root_ + "/" + relative, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(root_ + "/" + relative, std::ios::binary);
    if (!in) return "(none)";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string root_;
};

std::vector<std::string> Environment(const std::string& root) {
  return {"KESTRION_DRIVE_C=" + root, std::string("COMSPEC=") + KCOMMAND_PATH};
}

std::string Next(const std::string& number) {
  return number == "1" ? "2" : number == "2" ? "3" : "1";
}

// A kill at the nth call of each system call a run makes on its way, the
// rewrite's among them: the configuration holds its old or its new lines, no
// set is touched, and the next run completes and installs what it names.
TEST(UnattendedRuns, AKillAtAnyStepLeavesTheOldOrTheNewConfiguration) {
  if (access(kStrace.c_str(), X_OK) != 0) GTEST_SKIP() << "needs " << kStrace;
  ScratchDirectory disk;
  Board board(disk.path());
  std::size_t kills = 0;
  for (std::string call : {"openat", "write", "fsync", "fchmod", "rename", "close", "unlink",
                           "flock", "clone", "wait4"}) {
    for (int nth = 1;; ++nth) {
      board.Lay();
      // A sanitizer build cannot look for leaks in a traced process.
      std::vector<std::string> traced_environment = Environment(disk.path());
      traced_environment.push_back("ASAN_OPTIONS=detect_leaks=0");
      ProgramResult killed = RunProgram(
          {kStrace, "-o", "/dev/null", "-e", "trace=" + call, "-e",
           "inject=" + call + ":signal=KILL:when=" + std::to_string(nth), KESTRN_PATH, "KESTRN.CFG"},
          traced_environment, disk.path());
      if (killed.exit_code != 128 + SIGKILL) {
        // The run made fewer such calls: it went through.
        EXPECT_EQ(killed.exit_code, 0) << call << " " << nth << ": " << killed.out;
        break;
      }
      ++kills;
      std::string number = board.Number();
      EXPECT_TRUE(number == "2" || number == "3")
          << "killed at " << call << " " << nth << ": " << board.Read("KESTRN.CFG");
      EXPECT_TRUE(board.SetsIntact()) << call << " " << nth;
      if (number.empty()) continue;

      ProgramResult next = RunProgram({KESTRN_PATH, "KESTRN.CFG"}, Environment(disk.path()),
                                      disk.path());
      EXPECT_EQ(next.exit_code, 0) << call << " " << nth << ": " << next.out;
      EXPECT_TRUE(board.Installed(number)) << call << " " << nth;
      EXPECT_EQ(board.Number(), Next(number)) << call << " " << nth;
      // What a kill may leave: a hidden file of an unfinished rewrite or copy;
      // the installed files it set aside are gone once the next run installed.
      for (const std::string& name : board.Names()) {
        EXPECT_TRUE(name == "KESTRN.CFG" || name == "NOW.ANS" || name == "NOW.ASC" ||
                    name == "SETS" || (name.starts_with(".kestrn-") && !name.ends_with(".old")) ||
                    name.starts_with(".kcommand-"))
            << name << " after " << call << " " << nth;
      }
    }
  }
  EXPECT_GT(kills, 50u);
  std::printf("[ kills    ] %zu runs killed\n", kills);
}

// A run whose copy fails (an interpreter that copies nothing) sets the old
// screen aside and puts it back; a kill at any step of that leaves the board
// to the next run, which installs the set whole and leaves nothing set aside.
TEST(UnattendedRuns, AKillWhileTheOldScreenIsPutBackLeavesItToTheNextRun) {
  if (access(kStrace.c_str(), X_OK) != 0) GTEST_SKIP() << "needs " << kStrace;
  if (access("/bin/false", X_OK) != 0) GTEST_SKIP() << "needs /bin/false";
  ScratchDirectory disk;
  Board board(disk.path());
  std::size_t kills = 0;
  for (std::string call : {"rename", "unlink", "lstat", "newfstatat", "wait4"}) {
    for (int nth = 1;; ++nth) {
      board.Lay();
      std::vector<std::string> traced_environment = {"KESTRION_DRIVE_C=" + disk.path(),
                                                     "COMSPEC=/bin/false",
                                                     "ASAN_OPTIONS=detect_leaks=0"};
      ProgramResult killed = RunProgram(
          {kStrace, "-o", "/dev/null", "-e", "trace=" + call, "-e",
           "inject=" + call + ":signal=KILL:when=" + std::to_string(nth), KESTRN_PATH, "KESTRN.CFG"},
          traced_environment, disk.path());
      if (killed.exit_code != 128 + SIGKILL) {
        // The run made fewer such calls: its copy failed, the old screen is back.
        EXPECT_EQ(killed.exit_code, 1) << call << " " << nth << ": " << killed.out;
        EXPECT_TRUE(board.Installed("1")) << call << " " << nth;
        break;
      }
      ++kills;
      EXPECT_EQ(board.Number(), "2") << call << " " << nth;
      EXPECT_TRUE(board.SetsIntact()) << call << " " << nth;
      ProgramResult next = RunProgram({KESTRN_PATH, "KESTRN.CFG"}, Environment(disk.path()),
                                      disk.path());
      EXPECT_EQ(next.exit_code, 0) << call << " " << nth << ": " << next.out;
      EXPECT_TRUE(board.Installed("2")) << call << " " << nth;
      EXPECT_EQ(board.Names(),
                (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "KESTRN.CFG", "NOW.ANS",
                                          "NOW.ASC", "SETS"}))
          << call << " " << nth;
    }
  }
  EXPECT_GT(kills, 10u);
  std::printf("[ kills    ] %zu runs killed\n", kills);
}

// A FIFO as the configuration would hold the run until something wrote to it:
// it is refused at once.
TEST(UnattendedRuns, AFifoAsTheConfigurationIsRefusedAtOnce) {
  ScratchDirectory disk;
  ASSERT_EQ(mkfifo((disk.path() + "/FIFO.CFG").c_str(), 0644), 0);
  ProgramResult result = RunProgram({KESTRN_PATH, "FIFO.CFG"}, Environment(disk.path()), disk.path());
  EXPECT_EQ(result.out, kBanner + kMissingLine);
  EXPECT_EQ(result.err, "kestrn: reading the configuration: FIFO.CFG (" + disk.path() +
                            "/FIFO.CFG): a FIFO or socket, which would block (error 75)\n");
  EXPECT_EQ(result.exit_code, 2);
}

// A tmpfs of its own, filled up, so that the new configuration finds no room.
class FullDisk {
 public:
  FullDisk() {
    mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~FullDisk() {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }
  // Writes a filler file until the disk takes no more.
  void Fill() const {
    FILE* filler = std::fopen((dir_.path() + "/FILLER").c_str(), "wb");
    std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }

 private:
  ScratchDirectory dir_;
  bool mounted_ = false;
};

TEST(UnattendedRuns, AFullDiskDuringTheRewriteKeepsTheOldConfiguration) {
  FullDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  Board board(disk.path());
  board.Lay();
  // Empty installed files free no room once removed: the copies get the two
  // pages given back below, and the rewrite finds none.
  board.Write("NOW.ANS", "");
  board.Write("NOW.ASC", "");
  disk.Fill();
  std::string filler = disk.path() + "/FILLER";
  std::filesystem::resize_file(filler, std::filesystem::file_size(filler) / 4096 * 4096 - 8192);
  ProgramResult result =
      RunProgram({KESTRN_PATH, "KESTRN.CFG"}, Environment(disk.path()), disk.path());
  EXPECT_EQ(result.out, kBanner + kMovingLine + kUpdatingLine + GeneralMessage(" 61"));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(board.Read("KESTRN.CFG"), Board::Config("2"));
  EXPECT_TRUE(board.Installed("2")) << "the set went in; the number stays for the next run";
  EXPECT_EQ(board.Names(),
            (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "FILLER", "KESTRN.CFG", "NOW.ANS",
                                      "NOW.ASC", "SETS"}));
  std::filesystem::remove(filler);
  result = RunProgram({KESTRN_PATH, "KESTRN.CFG"}, Environment(disk.path()), disk.path());
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(board.Number(), "3");
}

// With no room for the copies beside the installed screen, the copy fails and
// the installed screen is put back as it was.
TEST(UnattendedRuns, AFullDiskDuringTheCopiesPutsTheOldScreenBack) {
  FullDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  Board board(disk.path());
  board.Lay();
  disk.Fill();
  for (int attempt = 0; attempt < 3; ++attempt) {
    ProgramResult result =
        RunProgram({KESTRN_PATH, "KESTRN.CFG"}, Environment(disk.path()), disk.path());
    EXPECT_EQ(result.out, kBanner + kMovingLine + GeneralMessage(" 75"));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(board.Read("KESTRN.CFG"), Board::Config("2"));
    EXPECT_TRUE(board.Installed("1")) << "the old screen is back";
    EXPECT_EQ(board.Names(),
              (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "FILLER", "KESTRN.CFG", "NOW.ANS",
                                      "NOW.ASC", "SETS"}));
  }
  std::filesystem::remove(disk.path() + "/FILLER");
  ProgramResult result =
      RunProgram({KESTRN_PATH, "KESTRN.CFG"}, Environment(disk.path()), disk.path());
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_TRUE(board.Installed("2"));
  EXPECT_EQ(board.Number(), "3");
}

// What a process started by hand needs to run a program in the directory: its
// words and the run's environment, as the C arrays that a spawn or an exec takes.
struct ProgramCommand {
  ProgramCommand(const std::string& directory, std::vector<std::string> program_words)
      : environment(Environment(directory)), words(std::move(program_words)) {
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
  }
  ProgramCommand(const ProgramCommand&) = delete;
  ProgramCommand& operator=(const ProgramCommand&) = delete;

  std::vector<std::string> environment;
  std::vector<char*> envp;
  std::vector<std::string> words;
  std::vector<char*> argv;
};

// Starts kestrn without waiting for it; its output goes nowhere, and the
// standard handle given is closed.
pid_t StartRun(const std::string& directory, const std::vector<int>& closed_handles = {},
               const std::vector<std::string>& arguments = {"KESTRN.CFG"},
               const std::string& program = KESTRN_PATH) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (int handle : closed_handles) posix_spawn_file_actions_addclose(&actions, handle);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  ProgramCommand command(directory, std::move(words));
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, command.argv.data(),
                  command.envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Two nodes running one event at once: both rotate, none is lost or doubled.
TEST(UnattendedRuns, TwoRunsAtOnceBothRotate) {
  ScratchDirectory disk;
  Board board(disk.path());
  board.Lay();
  std::string number = "2";
  for (int pair = 0; pair < 40; ++pair) {
    pid_t first = StartRun(disk.path());
    std::this_thread::sleep_for(std::chrono::microseconds(250 * (pair % 8)));
    pid_t second = StartRun(disk.path());
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitFor(first), 0) << "pair " << pair;
    EXPECT_EQ(WaitFor(second), 0) << "pair " << pair;
    std::string after_one = Next(number);
    number = Next(after_one);
    ASSERT_EQ(board.Number(), number) << "pair " << pair << ": " << board.Read("KESTRN.CFG");
    EXPECT_TRUE(board.Installed(after_one)) << "pair " << pair;
  }
  EXPECT_EQ(board.Names(), (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "KESTRN.CFG", "NOW.ANS",
                                                     "NOW.ASC", "SETS"}));
}

// Starts kestrn on KESTRN.CFG without waiting for it, its standard output and
// error going to the files given.
pid_t StartRunInto(const std::string& directory, const std::string& out_path,
                   const std::string& err_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  ProgramCommand command(directory, {KESTRN_PATH, "KESTRN.CFG"});
  pid_t pid = -1;
  if (posix_spawn(&pid, KESTRN_PATH, &actions, nullptr, command.argv.data(),
                  command.envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Whether the process has a descriptor open on the file of that identity.
bool HoldsOpen(pid_t pid, const struct stat& file) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    struct stat opened;
    if (stat(entry.path().c_str(), &opened) == 0 && opened.st_dev == file.st_dev &&
        opened.st_ino == file.st_ino) {
      return true;
    }
  }
  return false;
}

// A run that finds the lock held waits for it before it first opens the
// configuration: it holds the file open nowhere meanwhile (which would make a
// share rename it aside when the run ahead replaces it), and a name that shows
// no file while the run ahead puts its new one in place, as through a share
// for a moment, is read once the lock is free instead of being taken for a
// missing configuration. A name still without a file then is missing.
TEST(UnattendedRuns, ARunTakesTheLockBeforeItOpensTheConfiguration) {
  const std::string kDone = kBanner + kMovingLine + kUpdatingLine + kCompletedText + "3\r\n";
  struct Case {
    std::string what;
    std::string stored;         // the configuration's name in its directory; runs name KESTRN.CFG
    bool name_gone_while_held;  // the name shows no file while the lock is held
    bool new_file_put;          // the holder puts number 3 in place before it lets go
    int exit_code;
    std::string console;
    std::string errors;
    std::string config_after;
    std::string installed;  // the set installed after the run
  } cases[] = {
      {"the configuration replaced while the run waits", "KESTRN.CFG", false, true, 0, kDone, "",
       Board::Config("1"), "3"},
      {"no file under the name until the run ahead puts its own", "KESTRN.CFG", true, true, 0,
       kDone, "", Board::Config("1"), "3"},
      {"the same, its name held in another case", "Kestrn.Cfg", true, true, 0, kDone, "",
       Board::Config("1"), "3"},
      {"no file under the name when the lock is let go", "KESTRN.CFG", true, false, 2,
       kBanner + kMissingLine,
       "kestrn: reading the configuration: KESTRN.CFG (@/KESTRN.CFG): no such file (error 53)\n",
       "(none)", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory disk;
    Board board(disk.path());
    board.Lay();
    std::string config = disk.path() + "/" + c.stored;
    ASSERT_EQ(rename((disk.path() + "/KESTRN.CFG").c_str(), config.c_str()), 0);
    ASSERT_EQ(WaitFor(StartRun(disk.path())), 0) << "the first run, which makes the lock file";
    board.Write(c.stored, Board::Config("2"));
    board.Write("NOW.ANS", "one ans");
    board.Write("NOW.ASC", "one asc");
    struct stat old_config;
    ASSERT_EQ(stat(config.c_str(), &old_config), 0);

    // The run ahead, as a run holds it.
    std::string lock_file = ".kestrn-" + c.stored + ".lock";
    int held = open((disk.path() + "/" + lock_file).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    if (c.name_gone_while_held) {
      ASSERT_EQ(rename(config.c_str(), (disk.path() + "/.hidden-old").c_str()), 0);
    }
    std::string out_path = disk.path() + "/SETS/run.out";
    std::string err_path = disk.path() + "/SETS/run.err";
    pid_t run = StartRunInto(disk.path(), out_path, err_path);
    ASSERT_GT(run, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(HoldsOpen(run, old_config)) << "the configuration held open while the run waits";
    if (c.new_file_put) {
      board.Write(".new.cfg", Board::Config("3"));
      ASSERT_EQ(rename((disk.path() + "/.new.cfg").c_str(), config.c_str()), 0);
    }
    close(held);
    EXPECT_EQ(WaitFor(run), c.exit_code);
    std::string errors = c.errors;
    if (std::size_t at = errors.find('@'); at != std::string::npos) {
      errors.replace(at, 1, disk.path());
    }
    EXPECT_EQ(board.Read("SETS/run.out"), c.console);
    EXPECT_EQ(board.Read("SETS/run.err"), errors);
    EXPECT_EQ(board.Read(c.stored), c.config_after);
    EXPECT_TRUE(board.Installed(c.installed));
    std::filesystem::remove(disk.path() + "/.hidden-old");
    std::vector<std::string> names = {lock_file, c.stored, "NOW.ANS", "NOW.ASC", "SETS"};
    if (c.config_after == "(none)") names.erase(names.begin() + 1);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(board.Names(), names);
  }
}

// Whether user 65534 may run the program: not when a directory above it is
// closed to others, as a clone made in a directory of mktemp -d is.
bool NobodyMayRun(const std::string& program) {
  pid_t probe = fork();
  if (probe == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(access(program.c_str(), X_OK) == 0 ? 0 : 1);
  }
  return probe > 0 && WaitFor(probe) == 0;
}

// A configuration's directory that the run may not write takes no lock file:
// the run locks the configuration itself, as runs did before there were lock
// files, so a lock held on it is waited for; the run then goes on as it did,
// and its rewrite fails there. Run as user 65534, which root can become.
TEST(UnattendedRuns, AConfigurationsDirectoryTheRunMayNotWriteHasItsFileLocked) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run kestrn as user 65534 in root's directory";
  if (!NobodyMayRun(KESTRN_PATH)) {
    GTEST_SKIP() << "user 65534 may not run " << KESTRN_PATH
                 << ": a directory above it is closed to others";
  }
  ScratchDirectory disk;
  Board board(disk.path());
  board.Lay();
  std::filesystem::create_directory(disk.path() + "/OPEN");
  for (const char* name : {"NOW.ANS", "NOW.ASC"}) {
    std::filesystem::rename(disk.path() + "/" + name, disk.path() + "/OPEN/" + name);
  }
  board.Write("KESTRN.CFG", "C:\\OPEN\\NOW\r\nC:\\SETS\\\r\n2\r\n");
  ASSERT_EQ(chmod(disk.path().c_str(), 0755), 0);
  ASSERT_EQ(chown((disk.path() + "/OPEN").c_str(), 65534, 65534), 0);
  for (const char* name : {"OPEN/NOW.ANS", "OPEN/NOW.ASC"}) {
    ASSERT_EQ(chown((disk.path() + "/" + name).c_str(), 65534, 65534), 0);
  }
  int held = open((disk.path() + "/KESTRN.CFG").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::string out_path = disk.path() + "/OPEN/run.out";
  std::string err_path = disk.path() + "/OPEN/run.err";
  auto start = std::chrono::steady_clock::now();
  pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    close(held);  // the lock stays the test's own
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || fchown(out, 65534, 65534) != 0 || fchown(err, 65534, 65534) != 0 ||
        dup2(out, 1) < 0 || dup2(err, 2) < 0 || setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
        setuid(65534) != 0 || chdir(disk.path().c_str()) != 0) {
      _exit(120);
    }
    ProgramCommand command(disk.path(), {KESTRN_PATH, "KESTRN.CFG"});
    execve(KESTRN_PATH, command.argv.data(), command.envp.data());
    _exit(121);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  close(held);
  int code = WaitFor(run);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(code, 1);
  EXPECT_GE(took, std::chrono::milliseconds(700)) << "the lock on the configuration was waited for";
  EXPECT_EQ(board.Read("OPEN/run.out"), kBanner + kMovingLine + kUpdatingLine + GeneralMessage(" 75"));
  EXPECT_EQ(board.Read("OPEN/run.err"),
            "kestrn: rewriting the configuration: KESTRN.CFG (" + disk.path() +
                "/KESTRN.CFG): Permission denied (error 75)\n");
  EXPECT_EQ(board.Read("OPEN/NOW.ANS"), "two ans") << "the set went in, as before";
  EXPECT_EQ(board.Names(), (std::vector<std::string>{"KESTRN.CFG", "OPEN", "SETS"}))
      << "no lock file";
}

// Symbolic links are no screens: a set member that is one is never listed or
// copied, an installed name that is one is neither deleted nor written through,
// and a link to the configuration keeps working, the file it names rewritten.
TEST(UnattendedRuns, SymbolicLinksAreNoScreens) {
  ScratchDirectory disk;
  Board board(disk.path());
  board.Write("SECRET", "not for callers");
  board.Write("SETS/1.ASC", "one asc");
  board.Write("SETS/2.ANS", "two ans");
  board.Write("real/board.cfg", Board::Config("1"));
  std::filesystem::create_directory(disk.path() + "/ELSEWHERE");
  std::filesystem::create_symlink("../SECRET", disk.path() + "/SETS/1.ANS");
  std::filesystem::create_symlink("real/board.cfg", disk.path() + "/KESTRN.CFG");

  ProgramResult first = RunProgram({KESTRN_PATH, "KESTRN.CFG"}, Environment(disk.path()), disk.path());
  EXPECT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_EQ(board.Read("NOW.ASC"), "one asc");
  EXPECT_EQ(board.Read("NOW.ANS"), "(none)") << "the link was not published";
  EXPECT_TRUE(std::filesystem::is_symlink(disk.path() + "/KESTRN.CFG"));
  EXPECT_EQ(board.Read("real/board.cfg"), Board::Config("2"));

  // A copy target that is a link is found before the installed screen is touched.
  const std::pair<const char*, std::string> links[] = {
      {"ELSEWHERE", "a directory"},
      {"SECRET", "there already as a hidden or system file or a link, which the copy cannot "
                 "replace"}};
  for (const auto& [leads_to, reason] : links) {
    std::filesystem::remove(disk.path() + "/NOW.ANS");
    std::filesystem::create_symlink(leads_to, disk.path() + "/NOW.ANS");
    ProgramResult second =
        RunProgram({KESTRN_PATH, "KESTRN.CFG"}, Environment(disk.path()), disk.path());
    EXPECT_EQ(second.out, kBanner + GeneralMessage(" 75")) << leads_to;
    EXPECT_EQ(second.err, "kestrn: checking the installation: C:\\NOW.ANS (" + disk.path() +
                              "/NOW.ANS): " + reason + " (error 75)\n");
    EXPECT_TRUE(std::filesystem::is_symlink(disk.path() + "/NOW.ANS"));
    EXPECT_EQ(board.Read("NOW.ASC"), "one asc") << leads_to;
    EXPECT_TRUE(std::filesystem::is_empty(disk.path() + "/ELSEWHERE"));
    EXPECT_EQ(board.Read("SECRET"), "not for callers");
    EXPECT_EQ(board.Read("real/board.cfg"), Board::Config("2"));
  }
}

// With a standard handle closed, the first file the program opens would take
// its number; the console lines must not land in the configuration.
TEST(UnattendedRuns, ClosedStandardHandlesTakeNoFile) {
  for (std::vector<int> closed : {std::vector<int>{0}, {1}, {2}, {0, 1, 2}}) {
    ScratchDirectory disk;
    Board board(disk.path());
    board.Lay();
    pid_t run = StartRun(disk.path(), closed);
    ASSERT_GT(run, 0);
    EXPECT_EQ(WaitFor(run), 0) << closed.size() << " closed";
    EXPECT_EQ(board.Read("KESTRN.CFG"), Board::Config("3")) << closed.size() << " closed";
    EXPECT_TRUE(board.Installed("2")) << closed.size() << " closed";

    // kcommand's message would land in the file it copies to.
    pid_t copy = StartRun(disk.path(), closed, {"/C", "copy", "SETS\\3.ANS", "COPY.ANS"},
                          KCOMMAND_PATH);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(WaitFor(copy), 0);
    EXPECT_EQ(board.Read("COPY.ANS"), "three ans") << closed.size() << " closed";
  }
}

}  // namespace
}  // namespace kestrion::testing
