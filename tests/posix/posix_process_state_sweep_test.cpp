// The sweep of the calls that touch the process's own state rather than the
// board: the standard handles filled at start-up, the terminal's mode, and the
// working directory that names a relative path. Every call fails in turn (and
// where that leads further, a second one), and what comes out must be sound: no
// handle the caller gave is replaced, a failure is reported, an interrupted call
// is made again, the terminal gets its mode back, and a diagnostic still names
// what failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/faulty_syscalls.h"
#include "support/host_devices.h"
#include "programs/program_runner.h"
#include "support/host_rotation.h"
#include "system/posix/posix_dos_services.h"
#include "system/posix/posix_process.h"

namespace kestrion {
namespace {

using testing::CanBeInterrupted;
using testing::FaultySyscalls;
using testing::HostRun;
using testing::RunRotationInProcess;
using testing::SyscallFault;
using testing::ScratchDirectory;
using testing::TestTerminal;

std::string Described(const std::string& call, int error) {
  return call + " failing with " + std::strerror(error);
}

// ---- The standard handles at start-up ----

struct StartOutcome {
  int error = -1;                // what OpenClosedStandardHandles gave
  std::vector<std::string> log;  // its calls
  std::string problems;          // what the child found wrong, one line each
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// In a child of its own: closes the handles, fills them under the fault, and
// reports through a pipe what it found.
StartOutcome FillClosedHandles(const std::vector<int>& closed, SyscallFault fault) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return {-1, {}, "no pipe"};
  pid_t child = fork();
  if (child < 0) return {-1, {}, "no child"};
  if (child == 0) {
    close(report[0]);
    struct stat null_device;
    struct stat before[3];
    bool open_before[3];
    for (int fd = 0; fd <= 2; ++fd) open_before[fd] = fstat(fd, &before[fd]) == 0;
    std::vector<int> others;  // the descriptors above the standard ones
    for (int fd = 3; fd < 64; ++fd) {
      if (fcntl(fd, F_GETFD) >= 0) others.push_back(fd);
    }
    stat("/dev/null", &null_device);
    for (int fd : closed) close(fd);
    int error = 0;
    std::vector<std::string> log;
    {
      FaultySyscalls table(fault);
      error = OpenClosedStandardHandles();
      log = table.Log();
    }
    std::string text = std::to_string(error) + "\n";
    bool all_open = true;
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat now;
      bool is_open = fstat(fd, &now) == 0;
      all_open = all_open && is_open;
      bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
      if (open_before[fd] && !was_closed && (!is_open || !SameFile(now, before[fd]))) {
        text += "!handle " + std::to_string(fd) + " was replaced\n";
      }
      if (was_closed && is_open && now.st_rdev != null_device.st_rdev) {
        text += "!handle " + std::to_string(fd) + " is not the null device\n";
      }
    }
    if ((error == 0) != all_open) {
      text += "!gave " + std::to_string(error) + " with " + (all_open ? "all" : "not all") +
              " handles open\n";
    }
    std::vector<int> others_now;
    for (int fd = 3; fd < 64; ++fd) {
      if (fcntl(fd, F_GETFD) >= 0) others_now.push_back(fd);
    }
    if (others_now != others) text += "!a descriptor above 2 was left open\n";
    for (const std::string& call : log) text += call + "\n";
    ssize_t ignored = write(report[1], text.data(), text.size());
    static_cast<void>(ignored);
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[512];
  ssize_t got;
  while ((got = read(report[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  StartOutcome outcome;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) outcome.problems = "the child crashed\n";
  std::size_t start = 0;
  bool first = true;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (first) {
      outcome.error = std::stoi(line);
      first = false;
    } else if (line.starts_with("!")) {
      outcome.problems += line.substr(1) + "\n";
    } else {
      outcome.log.push_back(line);
    }
  }
  return outcome;
}

// F_GETFD fails only on a number that is closed, and the cases close those for
// real: its failure is not swept.
bool Swept(const std::string& call) { return !call.starts_with("fcntl"); }

TEST(PosixProcessStateSweep, ClosedStandardHandlesAreFilledOrTheFailureIsGiven) {
  const std::vector<std::vector<int>> kClosed = {{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
  const int kErrors[] = {EINTR, ENOENT, EACCES, ENFILE, ENOMEM, EIO};
  std::size_t runs = 0;
  for (const std::vector<int>& closed : kClosed) {
    std::string which;
    for (int fd : closed) which += std::to_string(fd) + " ";
    StartOutcome clean = FillClosedHandles(closed, {});
    ASSERT_EQ(clean.error, 0) << "closed " << which;
    ASSERT_EQ(clean.problems, "") << "closed " << which;
    for (std::size_t k = 1; k <= clean.log.size(); ++k) {
      const std::string& call = clean.log[k - 1];
      if (!Swept(call)) continue;
      for (int error : kErrors) {
        if (error == EINTR && !CanBeInterrupted(call)) continue;
        StartOutcome run = FillClosedHandles(closed, {k, error});
        ++runs;
        std::string where = "closed " + which + "call " + std::to_string(k) + " " +
                            Described(call, error) + ": ";
        EXPECT_EQ(run.problems, "") << where;
        if (error == EINTR || call.starts_with("close")) {
          // Made again, or a close that counts for nothing: the clean outcome.
          EXPECT_EQ(run.error, 0) << where;
          if (error == EINTR) {
            EXPECT_TRUE(run.log.size() > k && run.log[k] == run.log[k - 1])
                << where << "not made again";
          }
          continue;
        }
        EXPECT_EQ(run.error, error) << where;
        // A handle left closed makes the next one take its number, and the
        // handles after it are put in place otherwise: each of those calls
        // failing as well.
        for (std::size_t second = k + 1; second <= run.log.size(); ++second) {
          if (!Swept(run.log[second - 1])) continue;
          StartOutcome twice = FillClosedHandles(closed, {k, error, nullptr, second});
          ++runs;
          EXPECT_EQ(twice.problems, "") << where << "and " << run.log[second - 1];
          EXPECT_NE(twice.error, 0) << where << "and " << run.log[second - 1];
        }
      }
    }
  }
  EXPECT_GT(runs, 100u);
}

// ---- The terminal's mode ----

tcflag_t LocalModes(const TestTerminal& terminal) {
  termios mode;
  if (tcgetattr(terminal.terminal_fd(), &mode) != 0) return ~tcflag_t{0};
  return mode.c_lflag & (ICANON | ECHO);
}

// What a use of CON came to.
struct ConsoleOutcome {
  bool opened = true;
  bool device_information = true;  // given, and that of a terminal whose input has not ended
  bool raw_while_open = true;
  bool close_failed = false;
  bool cooked_after = true;
  bool operator==(const ConsoleOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ConsoleOutcome& outcome) {
  if (!outcome.opened) return out << "not opened, cooked after: " << outcome.cooked_after;
  return out << "device information: " << outcome.device_information
             << ", raw while open: " << outcome.raw_while_open
             << ", close failed: " << outcome.close_failed
             << ", cooked after: " << outcome.cooked_after;
}

struct ConsoleRun {
  std::vector<std::string> log;
  ConsoleOutcome outcome;
};

// CON opened for reading as a channel on it is: its device information, raw
// mode, and then closed, or left for the end of the program.
ConsoleRun UseConsole(const TestTerminal& terminal, bool close_it, SyscallFault fault) {
  ConsoleRun run;
  PosixHostSetup setup;
  setup.terminal_path = terminal.path();
  FaultySyscalls table(fault);
  {
    PosixDosServices dos(setup);
    FileHandle handle = -1;
    if (dos.Open("CON", AccessMode::kRead, handle).failed) {
      run.outcome.opened = false;
    } else {
      std::uint16_t info = 0;
      run.outcome.device_information =
          !dos.GetDeviceInformation(handle, info).failed &&
          info == (device_info::kCharacterDevice | device_info::kInputNotEnded);
      // Its answer is not looked at: raw mode is a nicety.
      EXPECT_FALSE(dos.SetRawMode(handle).failed);
      run.outcome.raw_while_open = LocalModes(terminal) == 0;
      if (close_it) run.outcome.close_failed = dos.Close(handle).failed;
    }
  }
  run.outcome.cooked_after = LocalModes(terminal) == (ICANON | ECHO);
  run.log = table.Log();
  return run;
}

// What failing the call does to the use of CON; restoring: the call gives the
// terminal its mode back.
ConsoleOutcome ExpectedWhenFailing(const std::string& call, bool restoring, bool close_it) {
  ConsoleOutcome outcome;
  auto named = [&call](const char* name) { return call.starts_with(std::string(name) + " "); };
  if (named("open") || named("fcntl") || (named("stat") && call != "stat /dev/null")) {
    outcome.opened = false;
  } else if (named("fstat")) {
    outcome.device_information = false;
  } else if (named("isatty") || named("tcgetattr") || (named("tcsetattr") && !restoring)) {
    // No raw mode: the terminal stays as it was.
    outcome.raw_while_open = false;
  } else if (named("tcsetattr")) {
    // A terminal that refuses its old mode keeps the raw one: nothing else can
    // be done there.
    outcome.cooked_after = false;
  } else if (named("close")) {
    // At the end of the program nobody asks.
    outcome.close_failed = close_it;
  }
  // A failing poll, or look at the null device, says no more than that input has
  // not ended, as it has not; a failing signal leaves the console as it is.
  return outcome;
}

TEST(PosixProcessStateSweep, TheTerminalGetsItsModeBackWhateverFails) {
  const int kErrors[] = {EINTR, EIO, EBADF, ENOTTY, EACCES, ENOMEM};
  for (bool close_it : {true, false}) {
    TestTerminal terminal;
    termios cooked;
    ASSERT_EQ(tcgetattr(terminal.terminal_fd(), &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(terminal.terminal_fd(), TCSANOW, &cooked), 0);
    ConsoleRun clean = UseConsole(terminal, close_it, {});
    ASSERT_EQ(clean.outcome, ConsoleOutcome{});
    std::size_t restoring = 0;
    for (std::size_t k = 1; k <= clean.log.size(); ++k) {
      if (clean.log[k - 1].starts_with("tcsetattr")) restoring = k;
    }
    for (const char* needed : {"isatty", "tcgetattr", "poll"}) {
      ASSERT_TRUE(std::any_of(clean.log.begin(), clean.log.end(),
                              [&](const std::string& call) { return call.starts_with(needed); }))
          << needed;
    }
    ASSERT_GT(restoring, 0u);
    for (std::size_t k = 1; k <= clean.log.size(); ++k) {
      const std::string& call = clean.log[k - 1];
      for (int error : kErrors) {
        if (error == EINTR && !CanBeInterrupted(call)) continue;
        ConsoleRun run = UseConsole(terminal, close_it, {k, error});
        std::string where = std::string(close_it ? "closed: " : "left open: ") + "call " +
                            std::to_string(k) + " " + Described(call, error);
        if (error == EINTR) {
          EXPECT_EQ(run.outcome, ConsoleOutcome{}) << where;
          EXPECT_TRUE(run.log.size() > k && run.log[k] == run.log[k - 1]) << where;
        } else {
          EXPECT_EQ(run.outcome, ExpectedWhenFailing(call, k == restoring, close_it)) << where;
        }
        // The next use finds the terminal as it was.
        ASSERT_EQ(tcsetattr(terminal.terminal_fd(), TCSANOW, &cooked), 0);
      }
    }
  }
}

// ---- The working directory that names a relative path ----

// Enters a directory for the test and goes back at its end.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A screen directory without a drive is relative to the working directory,
// which the diagnostic names in full; when it cannot be named, the diagnostic
// says "." and the run ends as it would.
TEST(PosixProcessStateSweep, AWorkingDirectoryThatCannotBeNamedIsShownAsItself) {
  const std::string kConfig = "C:\\NOW\r\nNOSETS\r\n1\r\n";
  ScratchDirectory board;
  board.WriteFile("KESTRN.CFG", kConfig);
  board.WriteFile("NOW.ANS", "old ans");
  std::string absolute = std::filesystem::canonical(board.path()).string();
  WorkingDirectory inside(board.path());
  // The first run makes the lock file, which stays: every run after it makes
  // the same calls as the clean one.
  ASSERT_EQ(RunRotationInProcess(board, {}).exit_code, 1);
  HostRun clean = RunRotationInProcess(board, {});
  ASSERT_EQ(clean.exit_code, 1) << clean.errors;
  ASSERT_EQ(clean.errors, "kestrn: listing the screen set: NOSETS\\1.*: no directory NOSETS in " +
                              absolute + " (error 76)\n");
  std::size_t swept = 0;
  for (std::size_t k = 1; k <= clean.log.size(); ++k) {
    if (!clean.log[k - 1].starts_with("getcwd")) continue;
    for (int error : {ENOENT, EACCES, ERANGE, ENOMEM}) {
      HostRun run = RunRotationInProcess(board, {k, error});
      ++swept;
      std::string where = "call " + std::to_string(k) + " " + Described(clean.log[k - 1], error);
      EXPECT_EQ(run.exit_code, clean.exit_code) << where;
      EXPECT_EQ(run.console, clean.console) << where;
      EXPECT_EQ(run.errors, Replaced(clean.errors, absolute, ".")) << where;
      EXPECT_EQ(board.ReadFile("KESTRN.CFG"), kConfig) << where;
      EXPECT_EQ(board.ReadFile("NOW.ANS"), "old ans") << where;
    }
  }
  EXPECT_GT(swept, 0u);
}

}  // namespace
}  // namespace kestrion
