// A neighbour who may write the screen directory swaps a set member, in a tight
// loop, for a link to a private file, a FIFO and a link to /dev/zero, while a
// thousand runs of the built kestrn (with kcommand copying) go. Every run ends
// with the real screen installed or refused; none waits for ever, installs the
// private file or fills the disk.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "programs/program_runner.h"
#include "shared/console_texts.h"

namespace kestrion::testing {
namespace {

constexpr uid_t kNobody = 65534;
constexpr int kRuns = 1000;
constexpr int kLanes = 4;
const std::string kTimeout = "/usr/bin/timeout";
const std::string kMember = "\x1b[1;36mthe real screen\r\n";
const std::string kPrivate = "a private file of root's, never a screen\r\n";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(none)";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The neighbour: in the screen directory, puts each of the plants in turn under
// the member's name, the real member between any two. Runs until killed; only
// system calls, after the fork. Reports on ready once it is who it should be.
[[noreturn]] void Swap(const std::string& sets, const std::string& secret, int ready,
                       bool become_nobody) {
  if (become_nobody &&
      (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
    _exit(1);
  }
  if (chdir(sets.c_str()) != 0) _exit(1);
  char byte = 'r';
  if (write(ready, &byte, 1) != 1) _exit(1);
  close(ready);
  for (unsigned step = 0;; ++step) {
    unlink(".plant");
    switch (step % 6) {
      case 0:
        // The neighbour's own steps may fail while runs read the directory.
        if (symlink(secret.c_str(), ".plant") != 0) continue;
        break;
      case 2:
        mkfifo(".plant", 0666);
        break;
      case 4:
        if (symlink("/dev/zero", ".plant") != 0) continue;
        break;
      default:
        if (link(".real", ".plant") != 0) continue;
        break;
    }
    rename(".plant", "1.ANS");
  }
}

// The target's directory on a small disk of its own where the host allows it,
// so that a copy that read a device could never fill the real one.
class SmallTarget {
 public:
  explicit SmallTarget(const std::string& path) : path_(path) {
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
  }
  ~SmallTarget() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallTarget(const SmallTarget&) = delete;
  SmallTarget& operator=(const SmallTarget&) = delete;

 private:
  std::string path_;
  bool mounted_ = false;
};

struct LaneOutcome {
  int installed = 0;
  int not_listed = 0;
  int refused = 0;
  std::vector<std::string> failures;
};

TEST(PlantedFilesRace, EveryRunInstallsTheRealScreenOrIsRefused) {
  if (access(kTimeout.c_str(), X_OK) != 0) GTEST_SKIP() << "needs " << kTimeout;
  ScratchDirectory board;
  bool as_root = geteuid() == 0;
  // Runs as root face an unprivileged neighbour; others one of their own uid.
  ASSERT_EQ(chmod(board.path().c_str(), 0755), 0);
  board.MakeDirectory("SETS");
  // Runs in lanes at once, each with its configuration and target of its own,
  // all on the one screen directory.
  std::vector<std::unique_ptr<SmallTarget>> small_targets;
  for (int lane = 0; lane < kLanes; ++lane) {
    std::string lane_name = "LANE" + std::to_string(lane);
    board.MakeDirectory(lane_name + "/NOW");
    small_targets.push_back(std::make_unique<SmallTarget>(board / (lane_name + "/NOW")));
    board.WriteFile(lane_name + "/KESTRN.CFG",
                    "C:\\" + lane_name + "\\NOW\\LOGIN\r\nC:\\SETS\\\r\n1\r\n");
  }
  board.WriteFile("SETS/.real", kMember);
  ASSERT_EQ(link((board / "SETS/.real").c_str(), (board / "SETS/1.ANS").c_str()), 0);
  board.WriteFile("private", kPrivate);
  ASSERT_EQ(chmod((board / "private").c_str(), 0600), 0);
  if (as_root) {
    for (const char* name : {"SETS", "SETS/.real"}) {
      ASSERT_EQ(chown((board / name).c_str(), kNobody, kNobody), 0) << name;
    }
  }
  const std::vector<std::string> environment = {"KESTRION_DRIVE_C=" + board.path(),
                                                std::string("COMSPEC=") + KCOMMAND_PATH};

  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  pid_t neighbour = fork();
  ASSERT_GE(neighbour, 0);
  if (neighbour == 0) {
    close(ready[0]);
    Swap(board / "SETS", board / "private", ready[1], as_root);
  }
  close(ready[1]);
  char byte = 0;
  bool started = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  auto stop_neighbour = [&] {
    kill(neighbour, SIGKILL);
    waitpid(neighbour, nullptr, 0);
  };
  if (!started) {
    stop_neighbour();
    GTEST_SKIP() << "cannot become user " << kNobody << " for the neighbour";
  }

  const std::string refused = kBanner + kMovingLine + GeneralMessage(" 75");
  const std::string completed =
      kBanner + kMovingLine + kUpdatingLine + kCompletedText + "1\r\n";
  std::vector<LaneOutcome> outcomes(kLanes);
  auto run_lane = [&](int lane) {
    LaneOutcome& outcome = outcomes[static_cast<std::size_t>(lane)];
    std::string lane_dir = board / ("LANE" + std::to_string(lane));
    for (int run = 0; run < kRuns / kLanes && outcome.failures.size() < 10; ++run) {
      std::string config = "C:\\LANE" + std::to_string(lane) + "\\KESTRN.CFG";
      ProgramResult result =
          RunProgram({kTimeout, "-s", "KILL", "10", KESTRN_PATH, config}, environment, lane_dir);
      std::string screen = ReadAll(lane_dir + "/NOW/LOGIN.ANS");
      bool nothing_listed =
          result.err.find("kestrn: warning: no file of set 1") != std::string::npos;
      bool right = false;
      if (result.exit_code == 0 && result.out == completed) {
        // A member that was no regular file at the listing is no part of the
        // set: nothing is installed, and the screen stays as it was.
        right = screen == kMember || (nothing_listed && screen == "(none)");
        nothing_listed ? ++outcome.not_listed : ++outcome.installed;
      } else if (result.exit_code == 1 && result.out == refused) {
        right = screen == kMember || screen == "(none)";
        ++outcome.refused;
      }
      // Nothing but the screen in the target's directory, and nothing bigger.
      for (const auto& entry : std::filesystem::directory_iterator(lane_dir + "/NOW")) {
        std::string name = entry.path().filename().string();
        if (name != "LOGIN.ANS" || ReadAll(entry.path().string()) != kMember) right = false;
      }
      if (!right) {
        outcome.failures.push_back("lane " + std::to_string(lane) + ", run " +
                                   std::to_string(run) + ": exit " +
                                   std::to_string(result.exit_code) + "\n" + result.out +
                                   result.err + "installed: " + screen.substr(0, 80));
      }
    }
  };
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < kLanes; ++lane) lanes.emplace_back(run_lane, lane);
  for (std::thread& lane : lanes) lane.join();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop_neighbour();
  LaneOutcome all;
  for (const LaneOutcome& outcome : outcomes) {
    all.installed += outcome.installed;
    all.not_listed += outcome.not_listed;
    all.refused += outcome.refused;
    for (const std::string& failure : outcome.failures) ADD_FAILURE() << failure;
    all.failures.insert(all.failures.end(), outcome.failures.begin(), outcome.failures.end());
  }
  EXPECT_EQ(all.failures.size(), 0u);
  EXPECT_GT(all.installed, 0) << "no run installed the screen: the race proves nothing";
  EXPECT_EQ(ReadAll(board / "private"), kPrivate);
  std::printf("[ race     ] %zu runs in %.1f s against %s: %d installed, %d found no member, "
              "%d refused\n",
              all.installed + all.not_listed + all.refused + all.failures.size(), seconds,
              as_root ? "user 65534" : "the same user", all.installed, all.not_listed, all.refused);
}

}  // namespace
}  // namespace kestrion::testing
