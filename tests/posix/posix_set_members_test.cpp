// What a run makes of the set's members on a real directory: one it cannot
// look at stops it before anything is deleted, as does a target that names the
// set's only file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "shared/console_texts.h"
#include "support/host_rotation.h"

namespace kestrion {
namespace {

using testing::HostRun;
using testing::RunRotationInProcess;
using testing::ScratchDirectory;

const std::string kConfig = "C:\\NOW\r\nC:\\SETS\r\n1\r\n";

void LayBoard(const ScratchDirectory& board) {
  board.MakeDirectory("SETS");
  board.WriteFile("SETS/1.ANS", "one ans");
  board.WriteFile("SETS/1.ASC", "one asc");
  board.WriteFile("NOW.ANS", "old ans");
  board.WriteFile("NOW.ASC", "old asc");
  board.WriteFile("KESTRN.CFG", kConfig);
}

// Each look at a member of the set, or at an installed file, before the first
// setting aside, failing as a file that cannot be read does: the run names the
// directory and the error, and the board is as it was.
TEST(PosixSetMembers, AFileThatCannotBeExaminedStopsTheRunBeforeAnyDeletion) {
  ScratchDirectory probe;
  LayBoard(probe);
  HostRun clean = RunRotationInProcess(probe, {});
  ASSERT_EQ(clean.exit_code, 0);
  struct Look {
    std::string file;
    std::string step, directory;  // as the diagnostic gives them
  } files[] = {{"SETS/1.ANS", "listing the screen set", "/SETS"},
               {"NOW.ASC", "checking the installation", ""}};
  struct Answer {
    int error;
    std::string number;
  } answers[] = {{EACCES, "75"}, {EIO, "57"}};
  std::size_t tried = 0;
  for (const Look& look : files) {
    for (std::size_t i = 0; i < clean.log.size() && !clean.log[i].starts_with("rename"); ++i) {
      if (clean.log[i] != "lstat " + probe.path() + "/" + look.file) continue;
      for (const Answer& answer : answers) {
        ScratchDirectory board;
        LayBoard(board);
        HostRun run = RunRotationInProcess(board, {i + 1, answer.error});
        ++tried;
        std::string why = look.file + " at call " + std::to_string(i + 1) + ": " +
                          std::strerror(answer.error);
        EXPECT_EQ(run.exit_code, 1) << why;
        EXPECT_EQ(run.console, testing::kBanner + testing::GeneralMessage(" " + answer.number))
            << why;
        EXPECT_EQ(run.errors, "kestrn: " + look.step + ": " + board.path() + look.directory + ": " +
                                  std::strerror(answer.error) + " (error " + answer.number + ")\n")
            << why;
        EXPECT_EQ(board.Snapshot(), (std::map<std::string, std::string>{
                                        {".kestrn-KESTRN.CFG.lock", ""},
                                        {"KESTRN.CFG", kConfig},
                                        {"NOW.ANS", "old ans"},
                                        {"NOW.ASC", "old asc"},
                                        {"SETS", "<dir>"},
                                        {"SETS/1.ANS", "one ans"},
                                        {"SETS/1.ASC", "one asc"}}))
            << why;
      }
    }
  }
  EXPECT_GE(tried, 4u);
}

}  // namespace
}  // namespace kestrion
