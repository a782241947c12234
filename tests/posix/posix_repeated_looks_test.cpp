// What a look at one entry asks of the host. On a share every such call is a
// round trip to its server: the status a look-up has just taken by the exact
// name is not asked for again, nor the kind of a descriptor opened on a plain
// file; a descriptor's number used again after a close is looked at afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/program_runner.h"
#include "support/faulty_syscalls.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

using testing::FaultySyscalls;
using testing::ScratchDirectory;
using Calls = std::vector<std::string>;

// The calls that ask after an entry's status or attributes.
Calls Looks(const std::vector<std::string>& log) {
  Calls looks;
  for (const std::string& call : log) {
    if (call.starts_with("lstat ") || call.starts_with("stat ") || call.starts_with("fstat ") ||
        call.starts_with("getxattr ")) {
      looks.push_back(call);
    }
  }
  return looks;
}

class RepeatedLooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk.MakeDirectory("NOW");
    disk.WriteFile("NOW/SCREEN.000", "old\r\n");
    PosixHostSetup setup;
    setup.environment = {"KESTRION_DRIVE_C=" + disk.path()};
    setup.terminal_path = "/nonexistent/terminal";
    dos = MakePosixDosServices(std::move(setup));
  }

  ScratchDirectory disk;
  std::unique_ptr<DosServices> dos;
};

// Each service looks at the file once by its name (its own status and its
// DOS attributes), a listing of the one name once more for the entry itself,
// and an open once more by the descriptor, to see it is the file looked at.
TEST_F(RepeatedLooksTest, EachLookAtTheFileIsMadeOnce) {
  const std::string now = disk.path() + "/NOW";
  const std::string file = now + "/SCREEN.000";
  struct Case {
    const char* service;
    void (*call)(DosServices& dos);
    Calls looks;
  } cases[] = {
      {"identity",
       [](DosServices& dos) {
         std::string identity;
         EXPECT_FALSE(dos.GetIdentity("C:\\NOW\\SCREEN.000", identity).failed);
       },
       {"lstat " + now, "lstat " + file, "getxattr " + file}},
      {"listing of one name",
       [](DosServices& dos) {
         FindArea area;
         EXPECT_FALSE(dos.FindFirst("C:\\NOW\\SCREEN.000", area).failed);
         EXPECT_EQ(area.found_name, "SCREEN.000");
       },
       {"lstat " + now, "lstat " + file, "getxattr " + file}},
      {"open and its device information",
       [](DosServices& dos) {
         FileHandle handle = 0;
         ASSERT_FALSE(dos.Open("C:\\NOW\\SCREEN.000", AccessMode::kRead, handle).failed);
         std::uint16_t info = 0xFFFF;
         EXPECT_FALSE(dos.GetDeviceInformation(handle, info).failed);
         EXPECT_EQ(info, 0u);
         EXPECT_FALSE(dos.Close(handle).failed);
       },
       {"lstat " + now, "lstat " + file, "getxattr " + file, "fstat fd 3"}},
  };
  for (const Case& c : cases) {
    FaultySyscalls counting;
    c.call(*dos);
    Calls looks = Looks(counting.Log());
    // Only the descriptor's number may differ from run to run.
    for (std::string& look : looks) {
      if (look.starts_with("fstat fd ")) look = "fstat fd 3";
    }
    EXPECT_EQ(looks, c.looks) << c.service;
  }
}

// A plain file's descriptor closed and its number given to the null device:
// the device is reported as one, never as the file that had the number.
TEST_F(RepeatedLooksTest, ANumberUsedAgainIsLookedAtAfresh) {
  FileHandle file = 0;
  Calls file_looks;
  {
    FaultySyscalls counting;
    ASSERT_FALSE(dos->Open("C:\\NOW\\SCREEN.000", AccessMode::kRead, file).failed);
    file_looks = Looks(counting.Log());
  }
  ASSERT_FALSE(file_looks.empty());
  std::uint16_t info = 0xFFFF;
  ASSERT_FALSE(dos->GetDeviceInformation(file, info).failed);
  EXPECT_EQ(info, 0u);
  ASSERT_FALSE(dos->Close(file).failed);

  FileHandle device = 0;
  ASSERT_FALSE(dos->Open("C:\\NOW\\NUL", AccessMode::kRead, device).failed);
  FaultySyscalls counting;
  ASSERT_FALSE(dos->GetDeviceInformation(device, info).failed);
  EXPECT_NE(info & device_info::kCharacterDevice, 0);
  // The same number as the file had: the device is asked about itself (and
  // whether it is the null device).
  EXPECT_EQ(Looks(counting.Log()), (Calls{file_looks.back(), "stat /dev/null"}));
  EXPECT_FALSE(dos->Close(device).failed);
}

}  // namespace
}  // namespace kestrion
