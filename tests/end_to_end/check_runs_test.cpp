// kestrn --check on real directories, the same on every host: the plan of a
// good board against the run that follows, and every mistake that a run
// refuses before it deletes anything, answered as the run answers it, with the
// whole board left as it was (bytes, attributes and times).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include "board_run.h"
#include "programs/program_runner.h"
#include "shared/console_texts.h"

namespace kestrion::testing {
namespace {

namespace fs = std::filesystem;

const std::string kChecked = "Checked: a run would do the above.  Nothing was changed.\r\n";

// A name that a killed run's setting aside leaves on this host.
#ifdef _WIN32
const std::string kLeftover = ".kestrn-0000abcd.set";
#else
const std::string kLeftover = ".kestrn-0000abcd.old";
#endif

// Everything below the directory, and the directory itself, that a run could
// change: each entry's kind, its bytes, its permission bits, its DOS attributes
// and its modification time (on POSIX its change time too, which a rename, a
// new link or an attribute moves). Access times are left out: reading a file
// may move them.
std::vector<std::string> BoardState(const std::string& root) {
  std::vector<fs::path> paths = {root};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    paths.push_back(entry.path());
  }
  std::vector<std::string> state;
  for (const fs::path& path : paths) {
    std::ostringstream line;
    line << fs::relative(path, root).generic_string() << ":";
    fs::file_status status = fs::symlink_status(path);
    line << " kind " << static_cast<int>(status.type()) << " perms "
         << static_cast<unsigned>(status.permissions());
#ifdef _WIN32
    line << " attributes " << GetFileAttributesW(path.c_str()) << " written "
         << fs::last_write_time(path).time_since_epoch().count();
#else
    struct stat info {};
    lstat(path.c_str(), &info);
    line << " modified " << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec << " changed "
         << info.st_ctim.tv_sec << "." << info.st_ctim.tv_nsec;
    char attribute[64] = {};
    ssize_t length = lgetxattr(path.c_str(), "user.DOSATTRIB", attribute, sizeof attribute - 1);
    line << " DOSATTRIB " << (length < 0 ? std::string("none") : std::string(attribute, length));
#endif
    if (fs::is_regular_file(status)) {
      std::ifstream file(path, std::ios::binary);
      line << " bytes " << std::string(std::istreambuf_iterator<char>(file), {});
    }
    state.push_back(line.str());
  }
  return state;
}

// Public, so that a case's set-up can reach it.
class CheckRun : public BoardRun {
 public:
  // A name on drive C: as the plan shows it: on POSIX with the host path of
  // the scratch directory's entry (relative, "" for the directory itself).
  std::string Shown(const std::string& dos_name, const std::string& relative) const {
#ifdef _WIN32
    (void)relative;
    return Host(dos_name);
#else
    return dos_name + " (" + disk.path() + (relative.empty() ? "" : "/" + relative) + ")";
#endif
  }

  // Empties the scratch directory for the next case.
  void Clear() {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(disk.path())) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(disk.path())) {
      fs::remove_all(entry.path());
    }
  }
};

// The plan, in the host's words, then the run: it deletes exactly the files
// the plan names, makes exactly the copies it names, and writes its number.
TEST_F(CheckRun, AGoodBoardsPlanIsWhatTheRunThenDoes) {
  disk.MakeDirectory("SHOW/SETS");
  disk.WriteFile("SHOW/SETS/3.ANS", "three ans\x1b[0m");
  disk.WriteFile("SHOW/SETS/3.ASC", "three asc");
  disk.WriteFile("SHOW/SETS/4.ANS", "four ans");
  disk.WriteFile("SHOW/NOW.ANS", "old ans");
  disk.WriteFile("SHOW/NOW.TXT", "old txt");
  disk.WriteFile("SHOW/NOWADAYS.ANS", "not installed");
  // What a killed run set aside: the check leaves it, the run removes it.
  disk.WriteFile("SHOW/" + kLeftover, "killed run's");
  WriteConfig("C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\r\n3\r\n");
  std::vector<std::string> before = BoardState(disk.path());

  ProgramResult check = Run({"--check", "KESTRN.CFG"});

  // The listings come in each directory's own order.
  std::string plan = "Set 3 in " + Shown("C:\\SHOW\\SETS\\", "SHOW/SETS") + "\r\n";
  for (const std::string& name : disk.DirectoryOrder("SHOW")) {
    if (name.starts_with("NOW.")) plan += "Delete " + Shown("C:\\SHOW\\" + name, "SHOW/" + name) + "\r\n";
  }
  plan += "Copy by " + comspec + ":\r\n";
  for (const std::string& name : disk.DirectoryOrder("SHOW/SETS")) {
    if (!name.starts_with("3.")) continue;
    plan += "  copy " + Host("C:\\SHOW\\SETS\\" + name) + " " + Host("C:\\SHOW\\NOW") +
            name.substr(1) + " > nul\r\n";
  }
  plan += "Next set 4\r\n";
  EXPECT_EQ(check.out, kBanner + plan + kChecked);
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(BoardState(disk.path()), before);

  // What the plan names, read back from it: the installed names it deletes,
  // and the copies, each a target's name and its source's.
  std::set<std::string> left;
  for (const std::string& name : disk.List("SHOW")) left.insert(name);
  left.erase(kLeftover);
  std::map<std::string, std::string> copies;
  std::istringstream lines(check.out);
  for (std::string line; std::getline(lines, line);) {
    line.pop_back();  // the CR of its CR LF
    if (line.starts_with("Delete ")) {
      std::string name = line.substr(line.rfind('\\') + 1);
      left.erase(name.substr(0, name.find(' ')));
    }
    if (line.starts_with("  copy ")) {
      std::string source = line.substr(0, line.find(' ', 7));
      std::string target = line.substr(0, line.find(" > nul"));
      copies[target.substr(target.rfind('\\') + 1)] = source.substr(source.rfind('\\') + 1);
    }
  }
  ASSERT_EQ(copies.size(), 2u) << check.out;

  ProgramResult run = Run({"KESTRN.CFG"});
  EXPECT_EQ(run.out, kBanner + kMovingLine + kUpdatingLine + kCompletedText + "3\r\n");
  EXPECT_EQ(run.exit_code, 0);
  for (const auto& [target, source] : copies) {
    left.insert(target);
    EXPECT_EQ(disk.ReadFile("SHOW/" + target), disk.ReadFile("SHOW/SETS/" + source)) << target;
  }
  EXPECT_EQ(disk.List("SHOW"), std::vector<std::string>(left.begin(), left.end()));
  EXPECT_EQ(disk.List("SHOW"),
            (std::vector<std::string>{"NOW.ANS", "NOW.ASC", "NOWADAYS.ANS", "SETS"}));
  EXPECT_EQ(disk.ReadFile("SHOW/NOWADAYS.ANS"), "not installed");
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), Host("C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\\\r\n4\r\n"));
}

// Each mistake of the README's table that a run finds before it deletes
// anything: the check answers with the run's console, diagnostic line and
// exit code, and leaves the whole board as it was. (A serial device's report
// stops a check with 1, where the run ends with 0.)
TEST_F(CheckRun, EveryMistakeARunRefusesIsTheChecksToo) {
  const std::string kPlain = "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n";
  struct Case {
    std::string label;
    std::string config;        // empty: no configuration file
    std::string name;          // on the command line
    std::function<void(CheckRun&)> setup;
    std::string console;       // after the banner
    int exit_code;
  } cases[] = {
      {"no configuration", "", "KESTRN.CFG", {}, kMissingLine, 2},
      {"no configuration's directory", "", "C:\\NODIR\\KESTRN.CFG", {}, kMissingLine, 2},
      {"a wildcard in the configuration's name", kPlain, "K*.CFG", {}, kMissingLine, 2},
      {"an output device as the configuration", "", "NULL:", {}, kMissingLine, 2},
      {"the keyboard as the configuration", "", "KYBD:", {}, GeneralMessage(" 54"), 1},
      {"a serial device as the configuration", "", "COM1:", {}, "", 0},
      {"a line too long", std::string(32751, 'L'), "KESTRN.CFG", {}, GeneralMessage(" 15"), 1},
      {"no COMSPEC", kPlain, "KESTRN.CFG", [](CheckRun& t) { t.with_comspec = false; },
       GeneralMessage(" 5"), 1},
      {"a sign no quoting keeps from the interpreter", "C:\\NOW\" & del NOW.ANS\r\nC:\\SETS\r\n1\r\n",
       "KESTRN.CFG", {}, GeneralMessage(" 5"), 1},
      {"COMSPEC names no file", kPlain, "KESTRN.CFG",
       [](CheckRun& t) { t.comspec = t.Host("C:\\NOPROG.EXE"); }, GeneralMessage(" 53"), 1},
      {"COMSPEC names a directory", kPlain, "KESTRN.CFG",
       [](CheckRun& t) { t.comspec = t.Host("C:\\SETS"); }, GeneralMessage(" 75"), 1},
#ifndef _WIN32
      {"COMSPEC names no program", kPlain, "KESTRN.CFG",
       [](CheckRun& t) {
         t.disk.WriteFile("TEXT.EXE", "not a program\n");
         fs::permissions(t.disk / "TEXT.EXE", fs::perms(0755));
         t.comspec = "C:\\TEXT.EXE";
       },
       GeneralMessage(" 51"), 1},
      {"a drive without its variable", "C:\\NOW\r\nQ:\\SETS\r\n1\r\n", "KESTRN.CFG", {},
       GeneralMessage(" 68"), 1},
#endif
      {"a wildcard in the number", "C:\\NOW\r\nC:\\SETS\\\r\n1*\r\n", "KESTRN.CFG", {},
       GeneralMessage(" 64"), 1},
      {"a separator in the number", "C:\\NOW\r\nC:\\SETS\\\r\n..\\1\r\n", "KESTRN.CFG", {},
       GeneralMessage(" 64"), 1},
      {"a set of 256 files", kPlain, "KESTRN.CFG",
       [](CheckRun& t) {
         for (int i = 0; i < 255; ++i) t.disk.WriteFile("SETS/1." + std::to_string(i), "x");
       },
       GeneralMessage(" 14"), 1},
      {"no sets' directory", "C:\\NOW\r\nC:\\NOSETS\r\n1\r\n", "KESTRN.CFG", {},
       GeneralMessage(" 76"), 1},
      {"no target's directory", "C:\\NODIR\\NOW\r\nC:\\SETS\r\n1\r\n", "KESTRN.CFG", {},
       GeneralMessage(" 76"), 1},
      {"a read-only installed file", kPlain, "KESTRN.CFG",
       [](CheckRun& t) { t.disk.SetDosAttributes("NOW.TXT", 0x01); }, GeneralMessage(" 75"), 1},
      {"the set's own files as the target", "C:\\SETS\\1\r\nC:\\SETS\r\n1\r\n", "KESTRN.CFG", {},
       GeneralMessage(" 75"), 1},
      {"another set's file as an installed file", "c:\\sets\\..\\SETS\\2\r\nC:\\SETS\r\n1\r\n",
       "KESTRN.CFG", {}, GeneralMessage(" 75"), 1},
      {"the configuration as an installed file", "C:\\KESTRN\r\nC:\\SETS\r\n1\r\n", "KESTRN.CFG",
       {}, GeneralMessage(" 75"), 1},
      {"a hidden file where a copy lands", kPlain, "KESTRN.CFG",
       [](CheckRun& t) {
         t.disk.WriteFile("NOW.ASC", "hidden");
         t.disk.SetDosAttributes("NOW.ASC", 0x02);
         t.disk.WriteFile("SETS/1.ASC", "new asc");
       },
       GeneralMessage(" 75"), 1},
      {"a directory where a copy lands", kPlain, "KESTRN.CFG",
       [](CheckRun& t) {
         t.disk.MakeDirectory("NOW.ASC");
         t.disk.WriteFile("SETS/1.ASC", "new asc");
       },
       GeneralMessage(" 75"), 1},
  };
  for (const Case& c : cases) {
    Clear();
    with_comspec = true;
    comspec = HostInterpreter();
    disk.MakeDirectory("SETS");
    disk.WriteFile("SETS/1.ANS", "one");
    disk.WriteFile("SETS/2.ANS", "two");
    disk.WriteFile("NOW.ANS", "old ans");
    disk.WriteFile("NOW.TXT", "old txt");
    if (!c.config.empty()) WriteConfig(c.config);
    if (c.setup) c.setup(*this);
    std::vector<std::string> before = BoardState(disk.path());

    ProgramResult check = Run({"--check", c.name});
    EXPECT_EQ(check.out, kBanner + c.console) << c.label;
    EXPECT_NE(check.err, "") << c.label;
    EXPECT_EQ(check.exit_code, c.label.starts_with("a serial") ? 1 : c.exit_code) << c.label;
    EXPECT_EQ(BoardState(disk.path()), before) << c.label;

    ProgramResult run = Run({c.name});
    EXPECT_EQ(run.out, check.out) << c.label;
    EXPECT_EQ(run.err, check.err) << c.label;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.label;
  }
}

// A lock that another run holds is tried once, not waited for as a run waits:
// on the configuration's lock file, or, where no run has made one yet, on the
// configuration itself. A check makes no lock file.
#ifndef _WIN32
TEST_F(CheckRun, ALockHeldElsewhereIsNotWaitedFor) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  for (std::string held_file : {"KESTRN.CFG", ".kestrn-KESTRN.CFG.lock"}) {
    WriteConfig("C:\\NOW\r\nC:\\SETS\\\r\n1\r\n");
    if (held_file.starts_with(".")) disk.WriteFile(held_file, "");
    int held = open((disk / held_file).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::vector<std::string> before = BoardState(disk.path());
    auto start = std::chrono::steady_clock::now();
    ProgramResult check = Run({"--check", "KESTRN.CFG"});
    auto waited = std::chrono::steady_clock::now() - start;
    close(held);
    EXPECT_EQ(check.out, kBanner + GeneralMessage(" 70")) << held_file;
    EXPECT_EQ(check.err, "kestrn: reading the configuration: KESTRN.CFG (" + disk.path() +
                             "/KESTRN.CFG): another run holds its lock, which a check does not "
                             "wait for (error 70)\n")
        << held_file;
    EXPECT_EQ(check.exit_code, 1) << held_file;
    EXPECT_LT(waited, std::chrono::seconds(20)) << "a run waits 60 seconds";
    EXPECT_EQ(BoardState(disk.path()), before) << held_file;
  }
}
#endif

// "--check" and one name; "/CHECK" (in any case) too on Windows, where options
// begin with a slash. The check's word alone, or with two names, is a wrong
// command line.
TEST_F(CheckRun, TheCommandLinesOfACheck) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  WriteConfig("C:\\NOW\r\nC:\\SETS\\\r\n1\r\n");
  const std::string kPlan = kBanner + "Set 1 in " + Shown("C:\\SETS\\", "SETS") + "\r\nCopy by " +
                            comspec + ":\r\n  copy " + Host("C:\\SETS\\1.ANS") + " " +
                            Host("C:\\NOW.ANS") + " > nul\r\nNext set 1\r\n" + kChecked;
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    int exit_code;
  } cases[] = {
      {{"--check", "KESTRN.CFG"}, kPlan, 0},
      {{"  --check ", "", " KESTRN.CFG  "}, kPlan, 0},
      {{"--check"}, kUsage, 3},
      {{"--check", "KESTRN.CFG", "KESTRN.CFG"}, kUsage, 3},
      {{"KESTRN.CFG", "--check"}, kUsage, 3},
#ifdef _WIN32
      {{"/CHECK", "KESTRN.CFG"}, kPlan, 0},
      {{"/check", "KESTRN.CFG"}, kPlan, 0},
      {{"/CHECK"}, kUsage, 3},
#else
      {{"/CHECK", "KESTRN.CFG"}, kUsage, 3},
#endif
  };
  std::vector<std::string> before = BoardState(disk.path());
  for (const Case& c : cases) {
    ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.out, c.out) << c.arguments[0];
    EXPECT_EQ(result.exit_code, c.exit_code) << c.arguments[0];
    EXPECT_EQ(BoardState(disk.path()), before) << c.arguments[0];
  }
}

}  // namespace
}  // namespace kestrion::testing
