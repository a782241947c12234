// Opening, creating, reading and writing files and devices through the host back end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <string>

#include "shared/handle_bytes.h"
#include "support/host_devices.h"
#include "support/host_files.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

using testing::HostDirectoryOrder;
using testing::MakeTestServices;
using testing::ReadHostFile;
using testing::SetDosAttrib;
using testing::SmallDisk;
using testing::TempDir;
using testing::TestTerminal;
using testing::WriteHostFile;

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

  TempDir dir;
  std::unique_ptr<DosServices> dos = MakeTestServices({"KESTRION_DRIVE_X=" + dir.path()});
};

TEST_F(PosixFilesTest, OpenFindsTheFileWhateverCaseItIsWrittenIn) {
  WriteHostFile(dir / "Data.Cfg", "line one\r\n");
  for (std::string name : {"X:\\DATA.CFG", "X:\\data.cfg", "x:Data.Cfg"}) {
    FileHandle handle = -1;
    ASSERT_FALSE(dos->Open(name, AccessMode::kRead, handle).failed) << name;
    EXPECT_EQ(ReadAll(handle), "line one\r\n") << name;
    EXPECT_FALSE(dos->Close(handle).failed);
  }
}

TEST_F(PosixFilesTest, OpenForWritingNeitherTruncatesNorDoublesTheFile) {
  WriteHostFile(dir / "Data.Cfg", "0123456789");
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Open("X:\\DATA.CFG", AccessMode::kWrite, handle).failed);
  EXPECT_EQ(WriteBytes(handle, "ab"), 2u);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(ReadHostFile(dir / "Data.Cfg"), "ab23456789");
  EXPECT_EQ(HostDirectoryOrder(dir.path()), std::vector<std::string>{"Data.Cfg"});
}

TEST_F(PosixFilesTest, CreateKeepsTheWrittenCaseAndReusesAFileOfAnotherCase) {
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Create("X:\\New.Txt", handle).failed);
  EXPECT_EQ(WriteBytes(handle, "fresh"), 5u);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(HostDirectoryOrder(dir.path()), std::vector<std::string>{"New.Txt"});

  ASSERT_FALSE(dos->Create("X:\\NEW.TXT", handle).failed);
  EXPECT_EQ(WriteBytes(handle, "again"), 5u);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(HostDirectoryOrder(dir.path()), std::vector<std::string>{"New.Txt"});
  EXPECT_EQ(ReadHostFile(dir / "New.Txt"), "again");

  struct stat info;
  ASSERT_EQ(stat((dir / "New.Txt").c_str(), &info), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

TEST_F(PosixFilesTest, CreateTruncatesAnExistingFile) {
  WriteHostFile(dir / "old.txt", "a long old content");
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Create("X:\\OLD.TXT", handle).failed);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(ReadHostFile(dir / "old.txt"), "");
}

TEST_F(PosixFilesTest, MissingFileAndMissingDirectoryDiffer) {
  testing::MakeHostDirectory(dir / "sub");
  struct Case {
    std::string path;
    DosErrorCode open_code;
    DosErrorCode create_code;
  } cases[] = {
      {"X:\\NOPE.TXT", dos_code::kFileNotFound, 0},
      {"X:\\SUB\\NOPE.TXT", dos_code::kFileNotFound, 0},
      {"X:\\GONE\\NOPE.TXT", dos_code::kPathNotFound, dos_code::kPathNotFound},
      {"Q:\\NOPE.TXT", dos_code::kInvalidDrive, dos_code::kInvalidDrive},
      {"X:\\SUB", dos_code::kAccessDenied, dos_code::kAccessDenied},
  };
  for (const Case& c : cases) {
    FileHandle handle = -1;
    DosStatus open = dos->Open(c.path, AccessMode::kRead, handle);
    EXPECT_TRUE(open.failed) << c.path;
    EXPECT_EQ(open.code, c.open_code) << c.path;
    EXPECT_EQ(dos->GetExtendedError(), c.open_code) << c.path;
    EXPECT_FALSE(dos->TakeCriticalError().ran) << c.path;
    if (c.create_code != 0) {
      DosStatus create = dos->Create(c.path, handle);
      EXPECT_TRUE(create.failed) << c.path;
      EXPECT_EQ(create.code, c.create_code) << c.path;
    }
  }
}

TEST_F(PosixFilesTest, ReadOnlyFilesRefuseWritingAndDeletionEvenForRoot) {
  WriteHostFile(dir / "bits.txt", "mode bits");
  chmod((dir / "bits.txt").c_str(), 0444);
  WriteHostFile(dir / "attr.txt", "dos attribute");
  SetDosAttrib(dir / "attr.txt", "0x21");
  for (std::string name : {"bits.txt", "attr.txt"}) {
    std::string path = "X:\\" + name;
    FileHandle handle = -1;
    EXPECT_EQ(dos->Open(path, AccessMode::kWrite, handle).code, dos_code::kAccessDenied) << name;
    EXPECT_EQ(dos->GetExtendedError(), dos_code::kAccessDenied);
    EXPECT_EQ(dos->Create(path, handle).code, dos_code::kAccessDenied) << name;
    EXPECT_EQ(dos->Delete(path).code, dos_code::kAccessDenied) << name;
    ASSERT_FALSE(dos->Open(path, AccessMode::kRead, handle).failed) << name;
    EXPECT_EQ(ReadAll(handle), name == "bits.txt" ? "mode bits" : "dos attribute");
    EXPECT_FALSE(dos->Close(handle).failed);
  }
  EXPECT_EQ(HostDirectoryOrder(dir.path()).size(), 2u);
}

TEST_F(PosixFilesTest, ZeroByteWriteCutsTheFileAtThePosition) {
  WriteHostFile(dir / "cut.txt", "0123456789");
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Open("X:\\CUT.TXT", AccessMode::kWrite, handle).failed);
  ASSERT_FALSE(dos->SeekFromStart(handle, 4).failed);
  EXPECT_EQ(WriteBytes(handle, ""), 0u);
  EXPECT_EQ(ReadHostFile(dir / "cut.txt"), "0123");
  EXPECT_EQ(WriteBytes(handle, "ab"), 2u);
  EXPECT_EQ(WriteBytes(handle, ""), 0u);
  ASSERT_FALSE(dos->SeekFromStart(handle, 0).failed);
  EXPECT_EQ(WriteBytes(handle, ""), 0u);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(ReadHostFile(dir / "cut.txt"), "");
}

TEST_F(PosixFilesTest, SeekThenReadFromThere) {
  WriteHostFile(dir / "seek.txt", "0123456789");
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Open("X:\\SEEK.TXT", AccessMode::kRead, handle).failed);
  ASSERT_FALSE(dos->SeekFromStart(handle, 6).failed);
  EXPECT_EQ(ReadAll(handle), "6789");
  ASSERT_FALSE(dos->SeekFromStart(handle, 0).failed);
  EXPECT_EQ(ReadAll(handle), "0123456789");
  EXPECT_FALSE(dos->Close(handle).failed);
}

TEST_F(PosixFilesTest, WrongHandlesAndWrongDirections) {
  std::uint8_t byte = 'x';
  std::size_t count = 0;
  std::uint16_t info = 0;
  EXPECT_EQ(dos->Read(1, &byte, 1, count).code, dos_code::kInvalidHandle);
  EXPECT_EQ(dos->Write(1, &byte, 1, count).code, dos_code::kInvalidHandle);
  EXPECT_EQ(dos->Close(0).code, dos_code::kInvalidHandle);
  EXPECT_EQ(dos->SeekFromStart(77, 0).code, dos_code::kInvalidHandle);
  EXPECT_EQ(dos->GetDeviceInformation(77, info).code, dos_code::kInvalidHandle);
  EXPECT_EQ(dos->SetRawMode(77).code, dos_code::kInvalidHandle);
  EXPECT_EQ(dos->GetExtendedError(), dos_code::kInvalidHandle);

  WriteHostFile(dir / "in.txt", "abc");
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Open("X:\\IN.TXT", AccessMode::kRead, handle).failed);
  DosStatus status = dos->Write(handle, &byte, 1, count);
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.code, dos_code::kAccessDenied);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(dos->Close(handle).code, dos_code::kInvalidHandle);
  EXPECT_EQ(ReadHostFile(dir / "in.txt"), "abc");
}

TEST_F(PosixFilesTest, DeviceInformationTellsFilesFromDevices) {
  testing::MakeHostDirectory(dir / "sub");
  WriteHostFile(dir / "plain.txt", "");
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
  EXPECT_FALSE(testing::HostEntryExists(dir / "nul.txt"));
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
  EXPECT_EQ(ReadHostFile(disk.path() + "/BIG.DAT").size(), count);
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
