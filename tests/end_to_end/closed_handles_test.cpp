// The built programs started with a standard handle closed where the null
// device cannot be opened: in a mount namespace of their own, a read-only file
// stands over /dev/null. Neither may run on, since a file it opened would take
// the closed handle's number and receive its console lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/program_runner.h"

namespace kestrion::testing {
namespace {

// The program under a /dev/null that cannot be written, with the redirection
// that closes its handle.
ProgramResult RunWithoutNullDevice(const ScratchDirectory& disk, const std::string& closing,
                                   const std::vector<std::string>& argv) {
  std::vector<std::string> command = {
      "/usr/bin/unshare", "-m", "/bin/sh", "-c",
      "/bin/mount --bind \"$0\" /dev/null && /bin/mount -o remount,ro,bind /dev/null && exec \"$@\" " + closing,
      disk / "null"};
  command.insert(command.end(), argv.begin(), argv.end());
  return RunProgram(command, {"KESTRION_DRIVE_C=" + disk.path(), std::string("COMSPEC=") + KCOMMAND_PATH},
                    disk.path());
}

TEST(ClosedHandles, NoNullDeviceForAClosedHandleStopsBothProgramsAtOnce) {
  ScratchDirectory disk;
  disk.WriteFile("null", "");
  if (RunWithoutNullDevice(disk, "", {"/bin/true"}).exit_code != 0) {
    GTEST_SKIP() << "needs a mount namespace of its own (unshare -m and mount, as root)";
  }
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  disk.WriteFile("NOW.ANS", "old");
  const std::string kConfig = "C:\\NOW\r\nC:\\SETS\r\n1\r\n";
  disk.WriteFile("KESTRN.CFG", kConfig);
  const std::vector<std::string> kBefore = disk.List();

  ProgramResult kestrn = RunWithoutNullDevice(disk, "1>&-", {KESTRN_PATH, "C:\\KESTRN.CFG"});
  EXPECT_EQ(kestrn.exit_code, 1);
  EXPECT_EQ(kestrn.out, "");
  EXPECT_EQ(kestrn.err,
            "kestrn: starting: a closed standard handle cannot be opened on the null device: "
            "Read-only file system\n");
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), kConfig);
  EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old");
  EXPECT_EQ(disk.List(), kBefore);

  ProgramResult kcommand =
      RunWithoutNullDevice(disk, "2>&-", {KCOMMAND_PATH, "/C", "copy", "C:\\SETS\\1.ANS", "C:\\NOW.ANS"});
  EXPECT_EQ(kcommand.exit_code, 1);
  EXPECT_EQ(kcommand.out,
            "kcommand: Cannot open the null device for a closed standard handle: "
            "Read-only file system\r\n");
  EXPECT_EQ(kcommand.err, "");
  EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old");
  EXPECT_EQ(disk.List(), kBefore);
}

}  // namespace
}  // namespace kestrion::testing
