// Where Windows cannot rename over an open file (Wine, FAT), the configuration's
// new file takes its place in two renames: the old file aside, then the new one
// in. A run killed between them leaves the name without a file and the pair
// beside it, each named after the configuration; the next run puts the new one
// in place and rotates on, and a rewrite removes what killed runs left of that
// configuration alone. Whole runs, in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "programs/program_runner.h"
#include "run/program.h"
#include "shared/console_texts.h"
#include "support/win32_fixture.h"

namespace kestrion::testing {
namespace {

class Win32RestoreTest : public Win32Fixture {
 protected:
  std::wstring Wide(const std::string& relative) const {
    return std::filesystem::path(PathOf(relative)).wstring();
  }
  // One whole run on the configuration; its console output goes on StandardOutput().
  int RunOn(const std::string& relative) {
    std::unique_ptr<DosServices> run = MakeServices(L"kestrn.exe " + Wide(relative));
    return RunKestrion(*run);
  }
  // A configuration of the directory that installs set `number` there.
  std::string Config(const std::string& directory, const std::string& number) const {
    return PathOf(directory + "/NOW") + "\r\n" + PathOf(directory + "/SETS") + "\\\r\n" +
           number + "\r\n";
  }
  void AddSets(const std::string& directory) {
    disk.MakeDirectory(directory);
    disk.MakeDirectory(directory + "/SETS");
    disk.WriteFile(directory + "/SETS/1.ANS", "one");
    disk.WriteFile(directory + "/SETS/2.ANS", "two");
    disk.WriteFile(directory + "/SETS/3.ANS", "three");
  }
};

std::string Tied(const std::string& digits, const std::string& name, const std::string& ending) {
  return ".kestrn-" + digits + "-" + name + ending;
}

const std::string kDone2 =
    kBanner + kMovingLine + kUpdatingLine + kCompletedText + "2\r\n";
const std::string kMissing = kBanner + kMissingLine;

// The name without a file and what a killed run left beside it: a pair of the
// configuration's own is put in place; anything else is left as it is, and the
// configuration is missing.
TEST_F(Win32RestoreTest, TheNewFileOfAKilledRunIsPutInPlace) {
  struct Left {
    std::string name;
    std::string number;  // the set its configuration names
  };
  struct Case {
    std::string what;
    std::string run_on;  // the configuration named on the command line
    std::vector<Left> left;
    bool restored;
  } cases[] = {
      {"its own pair", "KESTRN.CFG",
       {{Tied("0123abcd", "KESTRN.CFG", ".tmp"), "2"}, {Tied("0123abcd", "KESTRN.CFG", ".old"), "1"}},
       true},
      {"its own pair, named in another case", "kestrn.cfg",
       {{Tied("0123abcd", "KESTRN.CFG", ".tmp"), "2"}, {Tied("0123abcd", "KESTRN.CFG", ".old"), "1"}},
       true},
      {"another configuration's pair", "KESTRN.CFG",
       {{Tied("0123abcd", "NODE1.CFG", ".tmp"), "2"}, {Tied("0123abcd", "NODE1.CFG", ".old"), "1"}},
       false},
      {"a pair for a longer name", "KESTRN.CFG",
       {{Tied("0123abcd", "KESTRN.CFG.BAK", ".tmp"), "2"},
        {Tied("0123abcd", "KESTRN.CFG.BAK", ".old"), "1"}},
       false},
      {"a new file without its old one, perhaps cut short", "KESTRN.CFG",
       {{Tied("0123abcd", "KESTRN.CFG", ".tmp"), "2"}}, false},
      {"new and old files of two runs", "KESTRN.CFG",
       {{Tied("0123abcd", "KESTRN.CFG", ".tmp"), "2"}, {Tied("99999999", "KESTRN.CFG", ".old"), "1"}},
       false},
      {"two pairs", "KESTRN.CFG",
       {{Tied("0123abcd", "KESTRN.CFG", ".tmp"), "2"}, {Tied("0123abcd", "KESTRN.CFG", ".old"), "1"},
        {Tied("fedc3210", "KESTRN.CFG", ".tmp"), "3"}, {Tied("fedc3210", "KESTRN.CFG", ".old"), "2"}},
       false},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string directory = "D" + std::to_string(++number);
    AddSets(directory);
    for (const Left& left : c.left) {
      disk.WriteFile(directory + "/" + left.name, Config(directory, left.number));
    }
    // Only looking tells the same and changes nothing.
    std::vector<std::string> left_before = disk.List(directory);
    bool found = !c.restored;
    EXPECT_FALSE(dos->RestoreReplacement(PathOf(directory + "/" + c.run_on), true, found).failed);
    EXPECT_EQ(found, c.restored);
    EXPECT_EQ(disk.List(directory), left_before);

    std::string before = StandardOutput();
    int exit_code = RunOn(directory + "/" + c.run_on);
    std::string console = StandardOutput().substr(before.size());
    if (c.restored) {
      EXPECT_EQ(exit_code, 0);
      EXPECT_EQ(console, kDone2);
      // The run's lock file stays, under the name the run was given.
      EXPECT_EQ(disk.List(directory), (std::vector<std::string>{".kestrn-" + c.run_on + ".lock",
                                                                "KESTRN.CFG", "NOW.ANS", "SETS"}));
      EXPECT_EQ(disk.ReadFile(directory + "/KESTRN.CFG"), Config(directory, "3"));
      EXPECT_EQ(disk.ReadFile(directory + "/NOW.ANS"), "two");
    } else {
      EXPECT_EQ(exit_code, 2);
      EXPECT_EQ(console, kMissing);
      std::vector<std::string> names = {"SETS"};
      for (const Left& left : c.left) names.push_back(left.name);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(disk.List(directory), names);
      for (const Left& left : c.left) {
        EXPECT_EQ(disk.ReadFile(directory + "/" + left.name), Config(directory, left.number))
            << left.name;
      }
    }
  }
}

// With the configuration there, its rewrite removes what killed runs left of
// it, and only that: not another configuration's, not a file another run still
// holds open, not a directory of such a name.
TEST_F(Win32RestoreTest, ARewriteRemovesOnlyItsConfigurationsLeftovers) {
  AddSets("D");
  disk.WriteFile("D/KESTRN.CFG", Config("D", "2"));
  disk.WriteFile("D/NODE1.CFG", Config("D", "1"));
  const std::vector<std::string> gone = {Tied("0123abcd", "KESTRN.CFG", ".tmp"),
                                         Tied("0123abcd", "kestrn.cfg", ".old"),
                                         Tied("11112222", "KESTRN.CFG", ".old")};
  const std::string kept_other = Tied("0123abcd", "NODE1.CFG", ".tmp");
  const std::string kept_open = Tied("33334444", "KESTRN.CFG", ".tmp");
  const std::string kept_directory = Tied("55556666", "KESTRN.CFG", ".old");
  for (const std::string& name : gone) disk.WriteFile("D/" + name, "left");
  disk.WriteFile("D/" + kept_other, "other");
  disk.WriteFile("D/" + kept_open, "open");
  disk.MakeDirectory("D/" + kept_directory);
  HANDLE open = CreateFileW(Wide("D/" + kept_open).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);

  EXPECT_EQ(RunOn("D/KESTRN.CFG"), 0);
  CloseHandle(open);
  EXPECT_EQ(StandardOutput(), kDone2);
  EXPECT_EQ(disk.ReadFile("D/KESTRN.CFG"), Config("D", "3"));
  std::vector<std::string> names = {".kestrn-KESTRN.CFG.lock", "KESTRN.CFG", "NODE1.CFG", "NOW.ANS",
                                    "SETS", kept_other, kept_open, kept_directory};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(disk.List("D"), names);
  EXPECT_EQ(disk.ReadFile("D/" + kept_other), "other");
  EXPECT_EQ(disk.ReadFile("D/" + kept_open), "open");
}

// Runs killed, as often as the test can aim it, right after the old
// configuration was renamed aside: whether the kill came then or a moment
// earlier or later, the next run never finds the configuration missing, rotates
// on from the newest whole configuration, and nothing of the run's is left.
TEST_F(Win32RestoreTest, ARunKilledBetweenTheRenamesLeavesNothingTheNextRunCannotFinish) {
  AddSets("D");
  disk.WriteFile("D/KESTRN.CFG", Config("D", "1"));
  const std::wstring directory = Wide("D") + L"\\";
  auto run_names = [&] {
    std::vector<std::string> names;
    for (const std::string& name : disk.List("D")) {
      // The lock file stays; anything else of a run's is left over.
      if (name.starts_with(".kestrn-") && name != ".kestrn-KESTRN.CFG.lock") names.push_back(name);
    }
    return names;
  };
  // The number the next run installs: a killed run's new file where its old
  // one shows it complete, else the configuration's.
  auto next_number = [&]() -> std::string {
    std::string from = disk.ReadFile("D/KESTRN.CFG").value_or("");
    std::vector<std::string> names = run_names();
    for (const std::string& name : names) {
      if (!name.ends_with("-KESTRN.CFG.tmp")) continue;
      std::string old = name.substr(0, name.size() - 4) + ".old";
      if (std::find(names.begin(), names.end(), old) != names.end()) {
        from = *disk.ReadFile("D/" + name);
      }
    }
    std::size_t end = from.rfind("\r\n");
    std::size_t start = from.rfind("\r\n", end - 1);
    return from.substr(start + 2, end - start - 2);
  };
  const char* system_root = std::getenv("SYSTEMROOT");
  const char* comspec = std::getenv("COMSPEC");
  ASSERT_TRUE(system_root && comspec);
  const std::vector<std::string> environment = {std::string("SYSTEMROOT=") + system_root,
                                                std::string("COMSPEC=") + comspec};
  const std::string sets[] = {"", "one", "two", "three"};
  int hits = 0;
  int attempts = 0;
  for (; attempts < 12 && hits < 2; ++attempts) {
    SCOPED_TRACE("attempt " + std::to_string(attempts));
    std::wstring command_line = L"\"" + std::filesystem::path(KESTRN_PATH).wstring() + L"\" " +
                                Wide("D/KESTRN.CFG");
    // Another program reads the configuration meanwhile, so that Wine, which
    // cannot replace a file that is open, takes the two steps.
    HANDLE reader = CreateFileW(Wide("D/KESTRN.CFG").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, directory.c_str(), &startup, &process));
    // Aimed at the moment the old file has its aside name.
    bool aimed = false;
    while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      WIN32_FIND_DATAW found{};
      HANDLE search = FindFirstFileW((directory + L".kestrn-*-KESTRN.CFG.old").c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        TerminateProcess(process.hProcess, 9);
        aimed = true;
        break;
      }
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    if (aimed && !disk.Exists("D/KESTRN.CFG")) ++hits;

    std::string number = next_number();
    std::string after = number == "3" ? "1" : std::to_string(std::stoi(number) + 1);
    ProgramResult result =
        RunProgram({KESTRN_PATH, PathOf("D/KESTRN.CFG")}, environment, disk.path());
    EXPECT_EQ(result.out, kBanner + kMovingLine + kUpdatingLine + kCompletedText + number + "\r\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(disk.ReadFile("D/KESTRN.CFG"), Config("D", after));
    EXPECT_EQ(disk.ReadFile("D/NOW.ANS"), sets[std::stoi(number)]);
    EXPECT_EQ(run_names(), std::vector<std::string>{});
    EXPECT_EQ(disk.List("D"), (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "KESTRN.CFG",
                                                         "NOW.ANS", "SETS"}));
  }
  std::printf("killed between the renames %d of %d times\n", hits, attempts);
  if (hits == 0) {
    GTEST_SKIP() << "no run was killed between the renames: this host replaced the file in one "
                    "step, or every aim missed";
  }
}

}  // namespace
}  // namespace kestrion::testing
