// Opening, creating, reading, writing and deleting files through the Windows back
// end, where Windows has more to it than the service cases every back end shares.
#include <gtest/gtest.h>

#include <string>

#include "support/win32_fixture.h"

namespace kestrion::testing {
namespace {

class Win32FilesTest : public Win32Fixture {};

// A new file keeps the case it was written in, and any case finds it again.
TEST_F(Win32FilesTest, NamesKeepTheirCaseAndAnyCaseFindsThem) {
  FileHandle handle = -1;
  ASSERT_FALSE(dos->Create(PathOf("New.Txt"), handle).failed);
  EXPECT_EQ(WriteBytes(handle, "0123456789"), 10u);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(disk.List(), (std::vector<std::string>{"New.Txt", "OUTPUT"})) << "the case as written";

  ASSERT_FALSE(dos->Open(PathOf("NEW.TXT"), AccessMode::kRead, handle).failed);
  EXPECT_EQ(ReadAll(handle), "0123456789");
  EXPECT_FALSE(dos->Close(handle).failed);
  ASSERT_FALSE(dos->Open(PathOf("new.txt"), AccessMode::kWrite, handle).failed);
  EXPECT_EQ(WriteBytes(handle, "ab"), 2u);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(disk.ReadFile("New.Txt"), "ab23456789");

  // Create over an existing file empties it and keeps its name.
  ASSERT_FALSE(dos->Create(PathOf("NEW.TXT"), handle).failed);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(disk.ReadFile("New.Txt"), "");
  EXPECT_EQ(disk.List(), (std::vector<std::string>{"New.Txt", "OUTPUT"}));
}

// A file set aside is hidden under a name of its own and no listing shows it;
// it goes back under its name, shown again, or goes for good with every hidden
// one of that pattern, which a killed run may have left.
TEST_F(Win32FilesTest, SetAsidePutBackAndRemoved) {
  disk.WriteFile("NOW.ANS", "old ans");
  disk.WriteFile("NOW.TXT", "old txt");
  std::string ans;
  std::string txt;
  ASSERT_FALSE(dos->SetAside(PathOf("NOW.ANS"), ans).failed);
  ASSERT_FALSE(dos->SetAside(PathOf("NOW.TXT"), txt).failed);
  FindArea area;
  EXPECT_TRUE(dos->FindFirst(PathOf("*.*"), area).failed) << area.found_name;
  EXPECT_TRUE(GetFileAttributesA(ans.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_FALSE(dos->PutBack(txt, PathOf("NOW.TXT")).failed);
  EXPECT_EQ(disk.ReadFile("NOW.TXT"), "old txt");
  EXPECT_FALSE(GetFileAttributesA(PathOf("NOW.TXT").c_str()) & FILE_ATTRIBUTE_HIDDEN);

  // What a killed run left goes as well; an old configuration left beside by a
  // replacement stays.
  disk.WriteFile(".kestrn-89abcdef.set", "left by a killed run");
  disk.WriteFile(".kestrn-0123abcd.old", "an old configuration");
  std::string directory = PathOf("NOW.TXT");
  directory.resize(directory.size() - std::string("NOW.TXT").size());
  ASSERT_FALSE(dos->RemoveSetAside(directory).failed);
  EXPECT_EQ(disk.List(), (std::vector<std::string>{".kestrn-0123abcd.old", "NOW.TXT", "OUTPUT"}));
}

TEST_F(Win32FilesTest, HandlesStartAtFiveAndTheLowestFreeComesBack) {
  disk.WriteFile("A", "a");
  FileHandle first = -1, second = -1, third = -1;
  ASSERT_FALSE(dos->Open(PathOf("A"), AccessMode::kRead, first).failed);
  ASSERT_FALSE(dos->Open(PathOf("A"), AccessMode::kRead, second).failed);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, 6);
  EXPECT_FALSE(dos->Close(first).failed);
  ASSERT_FALSE(dos->Open(PathOf("A"), AccessMode::kRead, third).failed);
  EXPECT_EQ(third, 5);
  EXPECT_FALSE(dos->Close(second).failed);
  EXPECT_FALSE(dos->Close(third).failed);
}

// A NUL byte would end the name early on Windows, and so name another file.
TEST_F(Win32FilesTest, ANameWithANulByteNamesNoFile) {
  disk.WriteFile("A", "a");
  FileHandle handle = -1;
  DosStatus status = dos->Open(PathOf(std::string("A\0B", 3)), AccessMode::kRead, handle);
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.code, 0x02);
  EXPECT_EQ(dos->GetExtendedError(), 0x02);
  EXPECT_FALSE(dos->TakeCriticalError().ran);
  EXPECT_EQ(disk.List(), (std::vector<std::string>{"A", "OUTPUT"}));
}

// A hidden or system file is never the program's to delete or set aside, as
// on every other host.
TEST_F(Win32FilesTest, DeleteTakesAnOrdinaryFileAndNoHiddenOrSystemOne) {
  disk.WriteFile("A.ANS", "a");
  disk.WriteFile("H.ANS", "h");
  disk.SetDosAttributes("H.ANS", FILE_ATTRIBUTE_HIDDEN);
  disk.WriteFile("S.ANS", "s");
  disk.SetDosAttributes("S.ANS", FILE_ATTRIBUTE_SYSTEM);
  EXPECT_FALSE(dos->Delete(PathOf("a.ans")).failed);
  std::string aside;
  for (const char* name : {"H.ANS", "S.ANS"}) {
    EXPECT_EQ(dos->Delete(PathOf(name)).code, 0x05) << name;
    EXPECT_EQ(dos->SetAside(PathOf(name), aside).code, 0x05) << name;
  }
  EXPECT_EQ(dos->DescribeLastFailure(), PathOf("S.ANS") + ": a hidden or system file");
  EXPECT_EQ(disk.List(), (std::vector<std::string>{"H.ANS", "OUTPUT", "S.ANS"}));
  EXPECT_EQ(disk.ReadFile("H.ANS"), "h");
}

TEST_F(Win32FilesTest, DeviceInformation) {
  disk.WriteFile("A", "a");
  FileHandle file = -1, null_device = -1;
  std::uint16_t info = 0xFFFF;
  ASSERT_FALSE(dos->Open(PathOf("A"), AccessMode::kRead, file).failed);
  EXPECT_FALSE(dos->GetDeviceInformation(file, info).failed);
  EXPECT_EQ(info, 0u);

  // The null device is a character device whose input has ended.
  ASSERT_FALSE(dos->Open("NUL", AccessMode::kRead, null_device).failed);
  EXPECT_FALSE(dos->GetDeviceInformation(null_device, info).failed);
  EXPECT_EQ(info, device_info::kCharacterDevice);
  EXPECT_FALSE(dos->SeekFromStart(null_device, 0).failed) << "a device has no position";
  EXPECT_FALSE(dos->SetRawMode(null_device).failed);
  std::uint8_t buffer[4];
  std::size_t count = 9;
  EXPECT_FALSE(dos->Read(null_device, buffer, sizeof buffer, count).failed);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(dos->Close(null_device).failed);

  ASSERT_FALSE(dos->Open("nul", AccessMode::kWrite, null_device).failed);
  EXPECT_EQ(WriteBytes(null_device, "gone"), 4u);
  EXPECT_EQ(WriteBytes(null_device, ""), 0u) << "nothing to cut on a device";
  EXPECT_FALSE(dos->Close(null_device).failed);
  EXPECT_FALSE(dos->Close(file).failed);
  EXPECT_EQ(dos->GetDeviceInformation(file, info).code, 0x06);
}

}  // namespace
}  // namespace kestrion::testing
