// A link that leads nowhere, under a name a run looks up in any case: it is the
// entry of that name, whatever case it is spelt in, and no second name appears
// beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shared/console_texts.h"
#include "support/host_rotation.h"

namespace kestrion {
namespace {

using testing::HostRun;
using testing::RunRotationInProcess;
using testing::ScratchDirectory;

std::string LinkTarget(const std::string& path) {
  char target[64] = {};
  return readlink(path.c_str(), target, sizeof target - 1) > 0 ? target : "(no link)";
}

// Where the screen is installed: no ordinary file of the name is there to set
// aside, and the copy cannot write through the link, so the run fails with
// nothing deleted and the link as it was.
TEST(PosixDanglingLinks, ALinkToNothingUnderTheInstalledNameIsNoSecondName) {
  const std::string config = "C:\\NOW\r\nC:\\SETS\r\n1\r\n";
  for (std::string spelling : {"NOW.ANS", "now.ans", "Now.Ans"}) {
    ScratchDirectory board;
    board.MakeDirectory("SETS");
    board.WriteFile("SETS/1.ANS", "one ans");
    board.WriteFile("KESTRN.CFG", config);
    ASSERT_EQ(symlink("nowhere", (board / spelling).c_str()), 0);
    HostRun run = RunRotationInProcess(board, {});
    EXPECT_EQ(run.exit_code, 1) << spelling;
    EXPECT_EQ(run.console,
              testing::kBanner + testing::kMovingLine + testing::GeneralMessage(" 75"))
        << spelling;
    // How the interpreter's failure is worded is the interpreter's own.
    EXPECT_TRUE(run.errors.starts_with(
        "kestrn: copying: \"copy C:\\SETS\\1.ANS C:\\NOW.ANS > nul\": "))
        << run.errors;
    EXPECT_TRUE(run.errors.ends_with(" (error 75)\n")) << run.errors;
    std::vector<std::string> names = {".kestrn-KESTRN.CFG.lock", "KESTRN.CFG", "SETS", spelling};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(board.List(), names);
    EXPECT_EQ(LinkTarget(board / spelling), "nowhere") << spelling;
    EXPECT_EQ(board.ReadFile("KESTRN.CFG"), config) << spelling;
  }
}

// As the configuration: missing, and said to be a link that leads nowhere by
// the name it has on the host.
TEST(PosixDanglingLinks, ALinkToNothingAsTheConfigurationIsNamedAsALink) {
  for (std::string spelling : {"KESTRN.CFG", "kestrn.cfg", "Kestrn.Cfg"}) {
    ScratchDirectory board;
    ASSERT_EQ(symlink("nowhere", (board / spelling).c_str()), 0);
    HostRun run = RunRotationInProcess(board, {});
    EXPECT_EQ(run.exit_code, 2) << spelling;
    EXPECT_EQ(run.console, testing::kBanner + testing::kMissingLine) << spelling;
    EXPECT_EQ(run.errors, "kestrn: reading the configuration: C:\\KESTRN.CFG (" + board.path() +
                              "/" + spelling +
                              "): a symbolic link that leads nowhere (error 53)\n");
    EXPECT_EQ(board.List(), std::vector<std::string>{spelling});
    EXPECT_EQ(LinkTarget(board / spelling), "nowhere") << spelling;
  }
}

}  // namespace
}  // namespace kestrion
