// How a whole run writes its configuration back on the simulated DOS: by a
// replacement from DOS 3 on, over the old bytes on DOS 2, and in the
// configuration's own directory whatever way its name is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/program.h"
#include "shared/console_texts.h"
#include "support/simulated_dos.h"

namespace kestrion {
namespace {

using testing::GeneralMessage;
using testing::kBanner;

const std::string kDone = kBanner + testing::kMovingLine + testing::kUpdatingLine +
                          testing::kCompletedText;

void AddRotation(SimulatedDos& dos, const std::string& config) {
  dos.InstallCommandInterpreter();
  dos.AddFile("C:\\SETS\\1.ANS", "one");
  dos.AddFile("C:\\SETS\\2.ANS", "two");
  dos.AddFile(config, "C:\\NOW\r\nC:\\SETS\r\n1\r\n");
}

TEST(ConfigRewrite, DosTwoRewritesInPlaceAndLaterVersionsReplace) {
  struct Case {
    int major, minor;
    std::size_t replacements;
  } cases[] = {{2, 0, 0}, {2, 11, 0}, {3, 0, 2}, {3, 30, 2}, {5, 0, 2}};
  for (const Case& c : cases) {
    SimulatedDos dos;
    dos.SetVersion(c.major, c.minor);
    AddRotation(dos, "C:\\KESTRN.CFG");
    dos.SetCommandTail("C:\\KESTRN.CFG");
    // Two runs: the rotation goes on from what the first one wrote.
    EXPECT_EQ(RunKestrion(dos), 0) << c.major << "." << c.minor;
    EXPECT_EQ(RunKestrion(dos), 0) << c.major << "." << c.minor;
    EXPECT_EQ(dos.ConsoleOutput(), kDone + "1\r\n" + kDone + "2\r\n") << c.major;
    EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n") << c.major;
    EXPECT_EQ(dos.FileBytes("C:\\NOW.ANS"), "two") << c.major;
    EXPECT_EQ(dos.CallCount(DosService::kCreateReplacement), c.replacements) << c.major;
    EXPECT_EQ(dos.ListDirectory("C:\\"),
              (std::vector<std::string>{"COMMAND.COM", "SETS", "KESTRN.CFG", "NOW.ANS"}))
        << c.major << "." << c.minor;
    EXPECT_EQ(dos.OpenHandleCount(), 0u);
  }
}

// What DOS 2 gives up: a rewrite that fails part way leaves the file cut.
TEST(ConfigRewrite, DosTwoLeavesWhatAFailedRewriteWrote) {
  for (int major : {2, 5}) {
    SimulatedDos dos;
    dos.SetVersion(major, 0);
    AddRotation(dos, "C:\\KESTRN.CFG");
    dos.SetCommandTail("C:\\KESTRN.CFG");
    // The second line's write; on DOS 2 a write of nothing cuts the file first.
    dos.PlanFault(DosService::kWrite, major == 2 ? 4 : 3, DosFault::ShortWrite(2));
    EXPECT_EQ(RunKestrion(dos), 1) << major;
    EXPECT_EQ(dos.ConsoleOutput(),
              kBanner + testing::kMovingLine + testing::kUpdatingLine + GeneralMessage(" 61"))
        << major;
    EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"),
              major == 2 ? "C:\\NOW\r\nC:" : "C:\\NOW\r\nC:\\SETS\r\n1\r\n")
        << major;
    EXPECT_EQ(dos.FileBytes("C:\\NOW.ANS"), "one") << major;
    EXPECT_EQ(dos.OpenHandleCount(), 0u);
  }
}

// A name without a directory is the current directory's, and its new file is
// made there too: nothing lands in the root.
TEST(ConfigRewrite, RelativeNameIsRewrittenInItsOwnDirectory) {
  for (const char* name : {"KESTRN.CFG", "C:KESTRN.CFG", "c:kestrn.cfg", ".\\KESTRN.CFG"}) {
    SimulatedDos dos;
    AddRotation(dos, "C:\\BBS\\KESTRN.CFG");
    dos.SetCurrentDirectory("C:\\BBS");
    dos.SetCommandTail(name);
    EXPECT_EQ(RunKestrion(dos), 0) << name;
    EXPECT_EQ(dos.ConsoleOutput(), kDone + "1\r\n") << name;
    EXPECT_EQ(dos.FileBytes("C:\\BBS\\KESTRN.CFG"), "C:\\NOW\r\nC:\\SETS\\\r\n2\r\n") << name;
    EXPECT_EQ(dos.ListDirectory("C:\\BBS"), (std::vector<std::string>{"KESTRN.CFG"})) << name;
    EXPECT_EQ(dos.ListDirectory("C:\\"), (std::vector<std::string>{"COMMAND.COM", "SETS", "BBS", "NOW.ANS"}))
        << name;
  }
}

}  // namespace
}  // namespace kestrion
