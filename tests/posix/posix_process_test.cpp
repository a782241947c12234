// Child programs, the command tail and environment, console output and the
// display of the host back end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "shared/interpreter_tables.h"
#include "support/host_devices.h"
#include "support/posix_test_services.h"
#include "system/posix/posix_process.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

using testing::MakeTestServices;
using testing::ScratchDirectory;
using testing::TestTerminal;

// Both ends of a pipe, closed when the test is done with them.
struct Pipe {
  Pipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  }
  ~Pipe() {
    CloseReader();
    CloseWriter();
  }
  void CloseReader() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  void CloseWriter() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  // Everything written, once the writing end is closed.
  std::string Drain() {
    CloseWriter();
    std::string bytes;
    char buffer[256];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    return bytes;
  }
  int fds[2] = {-1, -1};
};

// In a child of its own, so that the test's own handles stay as they are: with
// handles closed, the files opened next must not take their numbers.
TEST(PosixStartTest, ClosedStandardHandlesAreOpenedOnTheNullDevice) {
  for (std::vector<int> closed : {std::vector<int>{1}, {0, 2}, {0, 1, 2}}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int fd : closed) close(fd);
      if (OpenClosedStandardHandles() != 0) _exit(13);
      struct stat null_device;
      if (stat("/dev/null", &null_device) != 0) _exit(10);
      for (int fd : closed) {
        struct stat info;
        if (fstat(fd, &info) != 0 || info.st_rdev != null_device.st_rdev) _exit(11);
      }
      int next = open("/dev/zero", O_RDONLY);
      _exit(next > 2 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << closed.size() << " closed";
  }
}

// kcommand is the interpreter here, and its table is the back end's answer.
TEST(PosixExecuteTest, TheInterpreterTableIsKcommands) {
  ScratchDirectory dir;
  std::unique_ptr<DosServices> dos = MakeTestServices({"KESTRION_DRIVE_X=" + dir.path()});
  EXPECT_EQ(testing::TableText(dos->GetInterpreterSyntax()), testing::kKcommandTable);
}

TEST(PosixExecuteTest, ProgramGetsExactlyOneArgumentAndTheEnvironment) {
  ScratchDirectory dir;
  std::string record = dir / "record.txt";
  std::vector<std::string> environment = {
      "KESTRION_ARGV_RECORD=" + record, "COMSPEC=" KESTRION_ARGV_RECORDER, "ODD=a b  c", "EMPTY="};
  auto dos = MakeTestServices(environment);
  // Nothing in the tail is taken apart: not blanks, quotes, ";" nor "$(...)".
  std::string tail = "/C copy \"a b\"  c;$(touch " + dir.path() + "/pwned) > nul";
  ASSERT_FALSE(dos->Execute(KESTRION_ARGV_RECORDER, tail).failed);
  EXPECT_EQ(dir.ReadFile("record.txt"), "2\n" KESTRION_ARGV_RECORDER "\n" + tail + "\n--\n" +
                                      environment[0] + "\n" + environment[1] +
                                      "\nODD=a b  c\nEMPTY=\n");
  EXPECT_FALSE(dir.Exists("pwned"));
}

// The standard signals (1 to 31) this process blocks and ignores, as /proc
// gives them: the C library's own signals above them are its business.
struct SignalMasks {
  unsigned long long blocked = 0, ignored = 0;
};

SignalMasks OwnSignalMasks() {
  SignalMasks masks;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return masks;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    std::sscanf(line, "SigBlk: %llx", &masks.blocked);
    std::sscanf(line, "SigIgn: %llx", &masks.ignored);
  }
  std::fclose(status);
  return masks;
}

SignalMasks StandardSignals(SignalMasks masks) {
  const unsigned long long kStandard = (1ull << 31) - 1;
  return {masks.blocked & kStandard, masks.ignored & kStandard};
}

SignalMasks MasksOfLines(const std::string& lines) {
  SignalMasks masks;
  std::sscanf(lines.c_str(), "SigBlk: %llx SigIgn: %llx", &masks.blocked, &masks.ignored);
  return masks;
}

std::string MaskLines(const SignalMasks& masks) {
  char text[64];
  std::snprintf(text, sizeof text, "SigBlk:\t%016llx\nSigIgn:\t%016llx\n", masks.blocked,
                masks.ignored);
  return text;
}

// Whatever the interpreter: SIGPIPE is at its default, so that a pipe it reads
// ends when the reader goes, although kestrn itself ignores it. What its caller
// ignored (SIGHUP under nohup) and blocked it inherits as the caller set it.
TEST(PosixExecuteTest, ProgramStartsWithSigpipeAtItsDefault) {
  ScratchDirectory dir;
  std::string record = dir / "signals.txt";
  sighandler_t hangup = signal(SIGHUP, SIG_IGN);
  sighandler_t broken_pipe = signal(SIGPIPE, SIG_DFL);
  auto dos = MakeTestServices({"KESTRION_SIGNAL_RECORD=" + record});
  SignalMasks own = StandardSignals(OwnSignalMasks());
  const unsigned long long kSigpipe = 1ull << (SIGPIPE - 1);
  EXPECT_NE(own.ignored & kSigpipe, 0u) << "the back end ignores SIGPIPE for itself";
  EXPECT_NE(own.ignored & (1ull << (SIGHUP - 1)), 0u);
  ASSERT_FALSE(dos->Execute(KESTRION_SIGNAL_RECORDER, "/C copy a b > nul").failed);
  EXPECT_EQ(dos->GetChildReturnCode(), 0);
  std::string recorded = dir.ReadFile("signals.txt").value_or("");
  EXPECT_EQ(MaskLines(StandardSignals(MasksOfLines(recorded))),
            MaskLines({own.blocked, own.ignored & ~kSigpipe}))
      << recorded;
  signal(SIGHUP, hangup);
  signal(SIGPIPE, broken_pipe);
}

TEST(PosixExecuteTest, ProgramFoundByDriveAndAnyCase) {
  ScratchDirectory dir;
  std::string record = dir / "record.txt";
  dir.MakeDirectory("Bin");
  ASSERT_EQ(symlink(KESTRION_ARGV_RECORDER, (dir / "Bin/Recorder").c_str()), 0);
  auto dos = MakeTestServices({"KESTRION_DRIVE_B=" + dir.path(), "KESTRION_ARGV_RECORD=" + record});
  ASSERT_FALSE(dos->Execute("b:\\BIN\\RECORDER", "").failed);
  EXPECT_EQ(dir.ReadFile("record.txt"), "2\n" + dir.path() + "/Bin/Recorder\n\n--\nKESTRION_DRIVE_B=" +
                                      dir.path() + "\nKESTRION_ARGV_RECORD=" + record + "\n");
}

TEST(PosixExecuteTest, ExitStatusIsTheChildsReturnCodeNotAFailure) {
  // Without its record variable the recorder ends with status 2 at once.
  auto dos = MakeTestServices({});
  EXPECT_FALSE(dos->Execute(KESTRION_ARGV_RECORDER, "/C anything").failed);
  EXPECT_EQ(dos->GetChildReturnCode(), 2);
}

TEST(PosixExecuteTest, ProgramsThatCannotRun) {
  ScratchDirectory dir;
  dir.MakeDirectory("dir");
  dir.WriteFile("plain", "not executable");
  dir.WriteFile("garbage", "neither a program nor a script\n");
  chmod((dir / "garbage").c_str(), 0755);
  dir.WriteFile("noshell", "#!/nonexistent/shell\n");
  chmod((dir / "noshell").c_str(), 0755);
  auto dos = MakeTestServices({"KESTRION_DRIVE_P=" + dir.path()});
  struct Case {
    std::string program;
    DosErrorCode code;
  } cases[] = {
      {"P:\\MISSING.EXE", dos_code::kFileNotFound}, {"P:\\GONE\\PROGRAM", dos_code::kPathNotFound},
      {"P:\\DIR", dos_code::kAccessDenied},         {"P:\\PLAIN", dos_code::kAccessDenied},
      {"P:\\NUL", dos_code::kAccessDenied},         {"P:\\GARBAGE", dos_code::kInvalidFormat},
      {"P:\\NOSHELL", dos_code::kFileNotFound},     {"W:\\PROGRAM", dos_code::kInvalidDrive},
  };
  for (const Case& c : cases) {
    DosStatus status = dos->Execute(c.program, "/C copy a b > nul");
    EXPECT_TRUE(status.failed) << c.program;
    EXPECT_EQ(status.code, c.code) << c.program;
    EXPECT_EQ(dos->GetExtendedError(), c.code) << c.program;
  }
  using namespace std::string_literals;
  EXPECT_EQ(dos->Execute(KESTRION_ARGV_RECORDER, "/C copy a\0b"s).code, dos_code::kInvalidFunction);
}

TEST(PosixProgramTest, CommandTailJoinsTheArgumentsUncut) {
  std::string long_argument(300, 'n');
  struct Case {
    std::vector<std::string> arguments;
    std::string tail;
  } cases[] = {
      {{}, ""},
      {{"kestrn.cfg"}, "kestrn.cfg"},
      {{"a", "b c", ""}, "a b c "},
      {{"", "x"}, " x"},
      {{"C:\\" + long_argument, "tail"}, "C:\\" + long_argument + " tail"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeTestServices({}, c.arguments)->GetCommandTail(), c.tail) << c.tail;
    // The run takes its name from the arguments themselves, one name each.
    EXPECT_EQ(MakeTestServices({}, c.arguments)->GetCommandArguments(), c.arguments) << c.tail;
  }
}

TEST(PosixProgramTest, EnvironmentAsGiven) {
  std::vector<std::string> environment = {"B=2", "A=1", "COMSPEC=  C:\\KCOMMAND", "B=3"};
  EXPECT_EQ(MakeTestServices(environment)->GetEnvironment(), environment);
}

TEST(PosixProgramTest, VersionMemoryAndTextSpace) {
  auto dos = MakeTestServices({});
  DosVersion version = dos->GetVersion();
  EXPECT_EQ(version.major, 5);
  EXPECT_EQ(version.minor, 0);
  EXPECT_GT(dos->LargestMemoryBlock(), 0u);
  EXPECT_LE(dos->LargestMemoryBlock(), 0xFFFFu);
  EXPECT_EQ(dos->ClaimTextMemory(32750), MemoryAnswer::kGranted);
}

TEST(PosixConsoleTest, CharactersGoToStandardOutputByteForByte) {
  Pipe out;
  PosixHostSetup setup;
  setup.standard_output = out.fds[1];
  PosixDosServices dos(setup);
  dos.WriteString("Kestrion\r\n");
  dos.WriteCharacter(0x00);
  dos.WriteCharacter(0xFF);
  dos.WriteCharacter('\n');
  EXPECT_EQ(out.Drain(), std::string("Kestrion\r\n\0\xFF\n", 13));
}

TEST(PosixConsoleTest, ClosedOutputDoesNotEndTheProgram) {
  Pipe out;
  out.CloseReader();
  PosixHostSetup setup;
  setup.standard_output = out.fds[1];
  PosixDosServices dos(setup);
  dos.WriteString("nobody reads this");
  dos.WriteCharacter('x');
  SUCCEED();
}

TEST(PosixDisplayTest, TerminalGetsTheFramedTextOnALineOfItsOwn) {
  TestTerminal terminal;
  Pipe out;
  Pipe error;
  PosixHostSetup setup;
  setup.terminal_path = terminal.path();
  setup.standard_output = out.fds[1];
  setup.standard_error = error.fds[1];
  PosixDosServices dos(setup);
  dos.WriteDisplay("Error 75 at 880\r\nsecond line");
  EXPECT_EQ(terminal.TakeOutput(), "\r\n\x1b[0;37;40mError 75 at 880\r\nsecond line\x1b[0m");
  EXPECT_EQ(out.Drain(), "");
  EXPECT_EQ(error.Drain(), "");
}

TEST(PosixDisplayTest, WithoutATerminalTheTextGoesToStandardErrorOnALineOfItsOwn) {
  Pipe out;
  Pipe error;
  PosixHostSetup setup;
  setup.terminal_path = "/nonexistent/tty";
  setup.standard_output = out.fds[1];
  setup.standard_error = error.fds[1];
  PosixDosServices dos(setup);
  dos.WriteDisplay("Error 75 at pgm-ctr: 880");
  EXPECT_EQ(out.Drain(), "");
  EXPECT_EQ(error.Drain(), "Error 75 at pgm-ctr: 880\n");
}

}  // namespace
}  // namespace kestrion
