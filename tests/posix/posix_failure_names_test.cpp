// Whole runs in this process on real directories, with one system call failing
// as a full or failing disk makes it fail: the error number the console shows
// and the diagnostic line must name the failure for what it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "run/program.h"
#include "shared/console_texts.h"
#include "support/faulty_syscalls.h"
#include "support/posix_test_services.h"
#include "support/host_rotation.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

using testing::FaultySyscalls;
using testing::HostRun;
using testing::RunRotationInProcess;
using testing::GeneralMessage;
using testing::SyscallFault;
using testing::ScratchDirectory;

const std::string kConfig = "C:\\NOW\r\nC:\\LINKED\r\n1\r\n";

// The sets sit behind a link, so that a look-up of the screen directory asks
// the host whether what the link leads to is a directory.
void LayBoard(const ScratchDirectory& board) {
  board.MakeDirectory("SETS");
  board.WriteFile("SETS/1.ANS", "one ans");
  board.WriteFile("SETS/2.ANS", "two ans");
  ASSERT_EQ(symlink("SETS", (board / "LINKED").c_str()), 0);
  board.WriteFile("NOW.ANS", "old ans");
  board.WriteFile("KESTRN.CFG", kConfig);
}

struct FailureCase {
  const char* what;
  // The call of the clean run to fail: the first that fits, after the first
  // call that fits `after` when that is given.
  std::function<bool(const std::string& call, const ScratchDirectory& board)> after;
  std::function<bool(const std::string& call, const ScratchDirectory& board)> call;
  int error;
  int exit_code;
  std::string console;  // after the banner
  std::string diagnostic;  // with {B} for the board's directory
};

std::string WithBoard(std::string text, const std::string& board) {
  for (std::size_t at; (at = text.find("{B}")) != std::string::npos;) text.replace(at, 3, board);
  return text;
}

TEST(PosixFailureNames, EachFailureIsNamedForWhatItIs) {
  auto opens_the_board_to_create = [](const std::string& call, const ScratchDirectory& board) {
    // The rewrite's new file: unnamed, made in the configuration's directory.
    return call == "open " + board.path() + "/";
  };
  auto reads_the_configuration = [](const std::string& call, const ScratchDirectory& board) {
    return call == "open " + board / "KESTRN.CFG";
  };
  auto looks_through_the_link = [](const std::string& call, const ScratchDirectory& board) {
    return call == "stat " + board / "LINKED";
  };
  auto looks_at_the_link = [](const std::string& call, const ScratchDirectory& board) {
    return call == "lstat " + board / "LINKED";
  };
  auto looks_at_the_drive = [](const std::string& call, const ScratchDirectory& board) {
    return call == "stat " + board.path();
  };
  auto looks_at_the_configuration = [](const std::string& call, const ScratchDirectory& board) {
    return call == "lstat " + board / "KESTRN.CFG";
  };
  auto links_the_new_file = [](const std::string& call, const ScratchDirectory&) {
    return call.starts_with("linkat ");
  };
  auto reads_a_directory = [](const std::string& call, const ScratchDirectory&) {
    return call.starts_with("readdir");
  };
  const std::string kListedRewrite =
      testing::kMovingLine + testing::kUpdatingLine;
  const FailureCase cases[] = {
      {"no free inode for the rewrite's new file", nullptr, opens_the_board_to_create, ENOSPC, 1,
       kListedRewrite + GeneralMessage(" 61"),
       "kestrn: rewriting the configuration: C:\\KESTRN.CFG ({B}/KESTRN.CFG): No space left on "
       "device (error 61)\n"},
      {"no inode left in the quota for the rewrite's new file", nullptr, opens_the_board_to_create,
       EDQUOT, 1, kListedRewrite + GeneralMessage(" 61"),
       "kestrn: rewriting the configuration: C:\\KESTRN.CFG ({B}/KESTRN.CFG): Disk quota exceeded "
       "(error 61)\n"},
      {"no free inode for the name of the rewrite's new file", nullptr, links_the_new_file, ENOSPC,
       1, kListedRewrite + GeneralMessage(" 61"),
       "kestrn: rewriting the configuration: C:\\KESTRN.CFG ({B}/KESTRN.CFG): No space left on "
       "device (error 61)\n"},
      {"an I/O error reading the sets' directory", reads_the_configuration, reads_a_directory, EIO,
       1, GeneralMessage(" 57"),
       "kestrn: listing the screen set: C:\\LINKED\\1.* ({B}/LINKED/1.*): Input/output error "
       "(error 57)\n"},
      {"an I/O error looking through a link on the way", reads_the_configuration,
       looks_through_the_link, EIO, 1, GeneralMessage(" 57"),
       "kestrn: listing the screen set: C:\\LINKED\\1.*: {B}/LINKED: Input/output error "
       "(error 57)\n"},
      {"an I/O error looking at a directory on the way", reads_the_configuration,
       looks_at_the_link, EIO, 1, GeneralMessage(" 57"),
       "kestrn: listing the screen set: C:\\LINKED\\1.*: {B}: Input/output error (error "
       "57)\n"},
      {"an I/O error looking at the drive's own directory", nullptr, looks_at_the_drive, EIO, 2,
       testing::kMissingLine,
       "kestrn: reading the configuration: C:\\KESTRN.CFG: {B}: Input/output error (error 57)\n"},
      {"an I/O error looking up the file itself", nullptr, looks_at_the_configuration, EIO, 2,
       testing::kMissingLine,
       "kestrn: reading the configuration: C:\\KESTRN.CFG: {B}/KESTRN.CFG: Input/output error "
       "(error 57)\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory board;
    LayBoard(board);
    HostRun clean = RunRotationInProcess(board, {});
    ASSERT_EQ(clean.exit_code, 0) << clean.console << clean.errors;
    ScratchDirectory failing;
    LayBoard(failing);
    std::size_t nth = 0;
    bool after_seen = !c.after;
    for (std::size_t i = 0; i < clean.log.size() && nth == 0; ++i) {
      if (after_seen && c.call(clean.log[i], board)) nth = i + 1;
      if (!after_seen && c.after(clean.log[i], board)) after_seen = true;
    }
    ASSERT_NE(nth, 0u) << "no such call in the clean run";
    HostRun run = RunRotationInProcess(failing, {nth, c.error});
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.console, testing::kBanner + c.console);
    EXPECT_EQ(run.errors, WithBoard(c.diagnostic, failing.path()));
    EXPECT_EQ(failing.ReadFile("KESTRN.CFG"), kConfig) << "the configuration is kept";
  }
}

}  // namespace
}  // namespace kestrion
