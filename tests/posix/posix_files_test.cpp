// Opening, creating, reading and writing files and devices through the host back
// end, where the host has more to it than the service cases every back end shares.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <string>

#include "shared/handle_bytes.h"
#include "support/host_devices.h"
#include "support/posix_test_services.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

using testing::MakeTestServices;
using testing::SmallDisk;
using testing::ScratchDirectory;
using testing::TestTerminal;

class PosixFilesTest : public ::testing::Test {
 protected:
  std::string ReadAll(FileHandle handle) { return testing::ReadAllBytes(*dos, handle); }
  std::size_t WriteBytes(FileHandle handle, std::string_view bytes) {
    return testing::WriteHandleBytes(*dos, handle, bytes);
  }

  std::uint16_t DeviceInformation(FileHandle handle) {
    std::uint16_t info = 0xFFFF;
    EXPECT_FALSE(dos->GetDeviceInformation(handle, info).failed);
    return info;
  }

  ScratchDirectory dir;
  std::unique_ptr<DosServices> dos = MakeTestServices({"KESTRION_DRIVE_X=" + dir.path()});
};

TEST_F(PosixFilesTest, OpenFindsTheFileWhateverCaseItIsWrittenIn) {
  dir.WriteFile("Data.Cfg", "line one\r\n");
  for (std::string name : {"X:\\DATA.CFG", "X:\\data.cfg", "x:Data.Cfg"}) {
    FileHandle handle = -1;
    ASSERT_FALSE(dos->Open(name, AccessMode::kRead, handle).failed) << name;
    EXPECT_EQ(ReadAll(handle), "line one\r\n") << name;
    EXPECT_FALSE(dos->Close(handle).failed);
  }
}

TEST_F(PosixFilesTest, OpenForWritingNeitherTruncatesNorDoublesTheFile) {
  dir.WriteFile("Data.Cfg", "0123456789");
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Open("X:\\DATA.CFG", AccessMode::kWrite, handle).failed);
  EXPECT_EQ(WriteBytes(handle, "ab"), 2u);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(dir.ReadFile("Data.Cfg"), "ab23456789");
  EXPECT_EQ(dir.DirectoryOrder(), std::vector<std::string>{"Data.Cfg"});
}

TEST_F(PosixFilesTest, CreateKeepsTheWrittenCaseAndReusesAFileOfAnotherCase) {
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Create("X:\\New.Txt", handle).failed);
  EXPECT_EQ(WriteBytes(handle, "fresh"), 5u);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(dir.DirectoryOrder(), std::vector<std::string>{"New.Txt"});

  ASSERT_FALSE(dos->Create("X:\\NEW.TXT", handle).failed);
  EXPECT_EQ(WriteBytes(handle, "again"), 5u);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(dir.DirectoryOrder(), std::vector<std::string>{"New.Txt"});
  EXPECT_EQ(dir.ReadFile("New.Txt"), "again");

  struct stat info;
  ASSERT_EQ(stat((dir / "New.Txt").c_str(), &info), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

// A drive that no KESTRION_DRIVE_ variable names is no drive at all.
TEST_F(PosixFilesTest, AnUnknownDriveIsInvalid) {
  FileHandle handle = -1;
  DosStatus open = dos->Open("Q:\\NOPE.TXT", AccessMode::kRead, handle);
  EXPECT_TRUE(open.failed);
  EXPECT_EQ(open.code, dos_code::kInvalidDrive);
  EXPECT_EQ(dos->GetExtendedError(), dos_code::kInvalidDrive);
  EXPECT_FALSE(dos->TakeCriticalError().ran);
  DosStatus create = dos->Create("Q:\\NOPE.TXT", handle);
  EXPECT_TRUE(create.failed);
  EXPECT_EQ(create.code, dos_code::kInvalidDrive);
}

// Read-only by its mode bits alone (the DOS attribute is the same for every
// back end), and so for root as well.
TEST_F(PosixFilesTest, AFileWithoutWritePermissionIsReadOnlyEvenForRoot) {
  dir.WriteFile("bits.txt", "mode bits");
  chmod((dir / "bits.txt").c_str(), 0444);
  FileHandle handle = -1;
  EXPECT_EQ(dos->Open("X:\\BITS.TXT", AccessMode::kWrite, handle).code, dos_code::kAccessDenied);
  EXPECT_EQ(dos->GetExtendedError(), dos_code::kAccessDenied);
  EXPECT_EQ(dos->Create("X:\\BITS.TXT", handle).code, dos_code::kAccessDenied);
  EXPECT_EQ(dos->Delete("X:\\BITS.TXT").code, dos_code::kAccessDenied);
  ASSERT_FALSE(dos->Open("X:\\BITS.TXT", AccessMode::kRead, handle).failed);
  EXPECT_EQ(ReadAll(handle), "mode bits");
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(dir.DirectoryOrder(), std::vector<std::string>{"bits.txt"});
}

TEST_F(PosixFilesTest, DeviceInformationTellsFilesFromDevices) {
  dir.MakeDirectory("sub");
  dir.WriteFile("plain.txt", "");
  struct Case {
    std::string path;
    AccessMode mode;
    std::uint16_t info;
  } cases[] = {
      {"X:\\PLAIN.TXT", AccessMode::kRead, 0},
      {"X:\\NUL", AccessMode::kRead, device_info::kCharacterDevice},
      {"X:\\nul.txt", AccessMode::kWrite, device_info::kCharacterDevice},
      {"X:\\SUB\\Nul.Dat", AccessMode::kRead, device_info::kCharacterDevice},
      {"nul", AccessMode::kWrite, device_info::kCharacterDevice},
      {"/dev/null", AccessMode::kRead, device_info::kCharacterDevice},
      {"\\DEV\\ZERO", AccessMode::kRead,
       device_info::kCharacterDevice | device_info::kInputNotEnded},
  };
  for (const Case& c : cases) {
    FileHandle handle = -1;
    ASSERT_FALSE(dos->Open(c.path, c.mode, handle).failed) << c.path;
    EXPECT_EQ(DeviceInformation(handle), c.info) << c.path;
    EXPECT_FALSE(dos->Close(handle).failed);
  }
  // The device hides a host file of the same name.
  EXPECT_FALSE(dir.Exists("nul.txt"));
}

TEST_F(PosixFilesTest, DevicesAcceptSeeksAndZeroByteWrites) {
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Create("X:\\NUL", handle).failed);
  EXPECT_FALSE(dos->SeekFromStart(handle, 0).failed);
  EXPECT_EQ(WriteBytes(handle, ""), 0u);
  EXPECT_EQ(WriteBytes(handle, "gone"), 4u);
  EXPECT_FALSE(dos->Close(handle).failed);
}

TEST(PosixTerminalTest, ConIsTheTerminalAndRawModeIsUndoneOnClose) {
  TestTerminal terminal;
  termios cooked;
  ASSERT_EQ(tcgetattr(terminal.terminal_fd(), &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(tcsetattr(terminal.terminal_fd(), TCSANOW, &cooked), 0);

  PosixHostSetup setup;
  setup.terminal_path = terminal.path();
  PosixDosServices dos(setup);
  FileHandle handle = -1;
  ASSERT_FALSE(dos.Open("Con", AccessMode::kRead, handle).failed);
  std::uint16_t info = 0;
  ASSERT_FALSE(dos.GetDeviceInformation(handle, info).failed);
  EXPECT_EQ(info, device_info::kCharacterDevice | device_info::kInputNotEnded);

  ASSERT_FALSE(dos.SetRawMode(handle).failed);
  termios now;
  ASSERT_EQ(tcgetattr(terminal.terminal_fd(), &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);

  ASSERT_FALSE(dos.Close(handle).failed);
  ASSERT_EQ(tcgetattr(terminal.terminal_fd(), &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
}

TEST(PosixTerminalTest, RawModeIsUndoneWhenTheProgramEnds) {
  TestTerminal terminal;
  termios cooked;
  ASSERT_EQ(tcgetattr(terminal.terminal_fd(), &cooked), 0);
  cooked.c_lflag |= ICANON;
  ASSERT_EQ(tcsetattr(terminal.terminal_fd(), TCSANOW, &cooked), 0);
  {
    PosixHostSetup setup;
    setup.terminal_path = terminal.path();
    PosixDosServices dos(setup);
    FileHandle handle = -1;
    ASSERT_FALSE(dos.Open("con.txt", AccessMode::kRead, handle).failed);
    ASSERT_FALSE(dos.SetRawMode(handle).failed);
    termios now;
    ASSERT_EQ(tcgetattr(terminal.terminal_fd(), &now), 0);
    EXPECT_EQ(now.c_lflag & ICANON, 0u);
  }
  termios after;
  ASSERT_EQ(tcgetattr(terminal.terminal_fd(), &after), 0);
  EXPECT_EQ(after.c_lflag & ICANON, tcflag_t{ICANON});
}

TEST_F(PosixFilesTest, FullDeviceGivesAShortWriteNotAFailure) {
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Open("/dev/full", AccessMode::kWrite, handle).failed);
  EXPECT_EQ(WriteBytes(handle, "no room"), 0u);
  EXPECT_FALSE(dos->TakeCriticalError().ran);
  EXPECT_FALSE(dos->Close(handle).failed);
}

TEST(PosixSmallDiskTest, FillingTheDiskShortensTheWrite) {
  SmallDisk disk("size=64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  auto dos = MakeTestServices({"KESTRION_DRIVE_D=" + disk.path()});
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Create("D:\\BIG.DAT", handle).failed);
  std::string block(256 * 1024, 'z');
  std::size_t count = 0;
  DosStatus status =
      dos->Write(handle, reinterpret_cast<const std::uint8_t*>(block.data()), block.size(), count);
  EXPECT_FALSE(status.failed);
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, block.size());
  EXPECT_FALSE(dos->TakeCriticalError().ran);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(disk.directory().ReadFile("BIG.DAT").value_or("").size(), count);
}

TEST(PosixSmallDiskTest, ReadOnlyFileSystemRunsTheCallOutOnce) {
  SmallDisk disk("size=64k", /*read_only=*/true);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  auto dos = MakeTestServices({"KESTRION_DRIVE_D=" + disk.path()});
  FileHandle handle = -1;
  DosStatus status = dos->Create("D:\\NEW.TXT", handle);
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(dos->GetExtendedError(), dos_code::kWriteProtected);
  CriticalError critical = dos->TakeCriticalError();
  EXPECT_TRUE(critical.ran);
  EXPECT_EQ(critical.code, critical_code::kWriteProtected);
  EXPECT_FALSE(dos->TakeCriticalError().ran);

  // A later service that fails without a device failure leaves no call-out behind.
  ASSERT_TRUE(dos->Create("D:\\NEW.TXT", handle).failed);
  EXPECT_EQ(dos->Open("D:\\NEW.TXT", AccessMode::kRead, handle).code, dos_code::kFileNotFound);
  EXPECT_FALSE(dos->TakeCriticalError().ran);
}

}  // namespace
}  // namespace kestrion
