// Writing a file anew: a new file written beside the old one, then put in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shared/handle_bytes.h"
#include "support/win32_fixture.h"

namespace kestrion::testing {
namespace {

const std::string kOld = "C:\\BBS\\LOGO\r\nC:\\BBS\\SETS\\\r\n7\r\n";
const std::string kNew = "C:\\BBS\\LOGO\r\nC:\\BBS\\SETS\\\r\n8\r\n";

class Win32ReplacementTest : public Win32Fixture {
 protected:
  std::wstring Wide(const std::string& relative) const {
    return std::filesystem::path(PathOf(relative)).wstring();
  }
  DWORD AttributesOf(const std::string& relative) const {
    return GetFileAttributesW(Wide(relative).c_str());
  }
  // The names in a directory that Windows shows as hidden.
  std::vector<std::string> HiddenIn(const std::string& relative) const {
    std::vector<std::string> hidden;
    for (const std::string& name : disk.List(relative)) {
      DWORD attributes = AttributesOf(relative + "/" + name);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN)) {
        hidden.push_back(name);
      }
    }
    return hidden;
  }
  // A replacement of the path with the bytes written, not yet committed.
  FileHandle Written(const std::string& relative, const std::string& bytes) {
    FileHandle handle = -1;
    DosStatus status = dos->CreateReplacement(PathOf(relative), handle);
    EXPECT_FALSE(status.failed) << relative << " " << status.code;
    EXPECT_EQ(WriteBytes(handle, bytes), bytes.size());
    return handle;
  }
  // A symbolic link in the scratch directory to a path relative to it: made by
  // Windows where it may, else by the host's ln under Wine (whose
  // CreateSymbolicLinkW makes no link); false when neither can.
  bool MakeLink(const std::string& link, const std::string& target) {
    std::wstring windows_target = std::filesystem::path(target).make_preferred().wstring();
    if (CreateSymbolicLinkW(Wide(link).c_str(), windows_target.c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
      DWORD attributes = AttributesOf(link);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return true;
      }
    }
    DeleteFileW(Wide(link).c_str());
    std::wstring ln = L"Z:\\bin\\ln";
    if (GetFileAttributesW(ln.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    std::wstring command_line = L"ln -s " + std::filesystem::path(target).wstring() + L" " +
                                std::filesystem::path(link).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring directory = std::filesystem::path(disk.path()).wstring();
    if (!CreateProcessW(ln.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.c_str(), &startup, &process)) {
      return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Wine does not wait for a host program, nor know its exit code: the link
    // is there once the directory shows it.
    for (int wait = 0; wait < 100; ++wait) {
      std::vector<std::string> names = disk.List();
      if (std::find(names.begin(), names.end(), link) != names.end()) return true;
      Sleep(20);
    }
    return false;
  }
};

TEST_F(Win32ReplacementTest, CommitPutsTheNewFileInTheOldOnesPlace) {
  struct Case {
    std::string what;
    std::string existing;  // the file there before, if any
    std::string written;   // the name the replacement is made for
    std::string kept;      // the name the file has afterwards
  } cases[] = {
      {"the same name", "KESTRN.CFG", "KESTRN.CFG", "KESTRN.CFG"},
      {"the name in another case", "Kestrn.Cfg", "KESTRN.CFG", "Kestrn.Cfg"},
      {"a long name", "Kestrion Setup.cfg", "kestrion setup.CFG", "Kestrion Setup.cfg"},
      {"no file yet", "", "New.Cfg", "New.Cfg"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string directory = "D" + std::to_string(++number);
    disk.MakeDirectory(directory);
    if (!c.existing.empty()) disk.WriteFile(directory + "/" + c.existing, kOld);
    std::vector<std::string> before = disk.List(directory);

    FileHandle handle = Written(directory + "/" + c.written, kNew);
    // Until the commit the old file is as it was, and the new one lies hidden beside it.
    if (!c.existing.empty()) {
      EXPECT_EQ(disk.ReadFile(directory + "/" + c.existing), kOld);
    }
    std::vector<std::string> hidden = HiddenIn(directory);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].rfind(".kestrn-", 0), 0u) << hidden[0];
    EXPECT_EQ(disk.List(directory).size(), before.size() + 1);

    DosStatus status = dos->CommitReplacement(handle);
    EXPECT_FALSE(status.failed) << status.code;
    EXPECT_EQ(disk.List(directory), std::vector<std::string>{c.kept});
    EXPECT_EQ(disk.ReadFile(directory + "/" + c.kept), kNew);
    EXPECT_EQ(dos->Close(handle).code, 0x06) << "the handle is gone";
  }
}

TEST_F(Win32ReplacementTest, TheNewFileHasTheOldOnesAttributes) {
  FileHandle created = -1;
  ASSERT_FALSE(dos->Create(PathOf("CREATED.CFG"), created).failed);
  EXPECT_FALSE(dos->Close(created).failed);
  const DWORD of_a_new_file = AttributesOf("CREATED.CFG");
  struct Case {
    std::string what;
    DWORD old;  // 0: no old file
  } cases[] = {
      {"archive", FILE_ATTRIBUTE_ARCHIVE},
      {"hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {"system", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
      {"not indexed", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ARCHIVE},
      {"no old file", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(Wide("KESTRN.CFG").c_str());
    DWORD expected = of_a_new_file;
    if (c.old != 0) {
      disk.WriteFile("KESTRN.CFG", kOld);
      disk.SetDosAttributes("KESTRN.CFG", c.old);
      expected = AttributesOf("KESTRN.CFG");
    }
    EXPECT_FALSE(dos->CommitReplacement(Written("KESTRN.CFG", kNew)).failed);
    EXPECT_EQ(AttributesOf("KESTRN.CFG"), expected);
    EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), kNew);
    SetFileAttributesW(Wide("KESTRN.CFG").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  EXPECT_EQ(disk.List(), (std::vector<std::string>{"CREATED.CFG", "KESTRN.CFG", "OUTPUT"}));
}

// The way the program writes its configuration: it holds the run's lock on the
// old file, and a second run waits with the old file open.
TEST_F(Win32ReplacementTest, TheLockedFileIsReplacedWhileRunsHoldItOpen) {
  disk.WriteFile("KESTRN.CFG", kOld);
  FileHandle input = -1;
  ASSERT_FALSE(dos->Open(PathOf("KESTRN.CFG"), AccessMode::kRead, input).failed);
  bool still_named = false;
  ASSERT_FALSE(dos->LockForRun(input, PathOf("KESTRN.CFG"), still_named).failed);
  ASSERT_TRUE(still_named);
  EXPECT_EQ(ReadAll(input), kOld);
  std::unique_ptr<DosServices> second = MakeServices();
  FileHandle waiting = -1;
  ASSERT_FALSE(second->Open(PathOf("KESTRN.CFG"), AccessMode::kRead, waiting).failed);

  FileHandle output = Written("kestrn.cfg", kNew);
  DosStatus status = dos->CommitReplacement(output);
  EXPECT_FALSE(status.failed) << status.code;
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), kNew);
  // The handles still read the old file.
  EXPECT_FALSE(dos->SeekFromStart(input, 0).failed);
  EXPECT_EQ(ReadAll(input), kOld);
  EXPECT_EQ(ReadAllBytes(*second, waiting), kOld);

  // The first run ends; the second gets the lock of a file no longer named so.
  EXPECT_FALSE(dos->Close(input).failed);
  dos.reset();
  EXPECT_FALSE(second->LockForRun(waiting, PathOf("KESTRN.CFG"), still_named).failed);
  EXPECT_FALSE(still_named);
  EXPECT_FALSE(second->Close(waiting).failed);
  ASSERT_FALSE(second->Open(PathOf("KESTRN.CFG"), AccessMode::kRead, waiting).failed);
  EXPECT_FALSE(second->LockForRun(waiting, PathOf("KESTRN.CFG"), still_named).failed);
  EXPECT_TRUE(still_named);
  EXPECT_EQ(ReadAllBytes(*second, waiting), kNew);
  second.reset();
  EXPECT_EQ(disk.List(), (std::vector<std::string>{".kestrn-KESTRN.CFG.lock", "KESTRN.CFG", "OUTPUT"}))
      << "the old file went with its last handle";
}

TEST_F(Win32ReplacementTest, ThroughALinkTheFileItLeadsToIsReplaced) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/REAL.CFG", kOld);
  disk.WriteFile("SETS/NONE.CFG", kOld);
  if (!MakeLink("LINK.CFG", "SETS/REAL.CFG") || !MakeLink("GONE.CFG", "SETS/NONE.CFG")) {
    GTEST_SKIP() << "no symbolic links here";
  }
  ASSERT_TRUE(DeleteFileW(Wide("SETS/NONE.CFG").c_str()));
  ASSERT_EQ(disk.ReadFile("LINK.CFG"), kOld);

  FileHandle handle = Written("link.cfg", kNew);
  EXPECT_EQ(HiddenIn("SETS").size(), 1u) << "made beside the file the link leads to";
  EXPECT_EQ(HiddenIn(".").size(), 0u);
  EXPECT_FALSE(dos->CommitReplacement(handle).failed);
  EXPECT_EQ(disk.ReadFile("SETS/REAL.CFG"), kNew);
  EXPECT_EQ(disk.List("SETS"), std::vector<std::string>{"REAL.CFG"});
  // The link is still one.
  disk.WriteFile("SETS/REAL.CFG", "changed");
  EXPECT_EQ(disk.ReadFile("LINK.CFG"), "changed");

  // A link that leads to nothing never has a file made where it led.
  if (AttributesOf("GONE.CFG") != INVALID_FILE_ATTRIBUTES) {
    DosStatus status = dos->CreateReplacement(PathOf("GONE.CFG"), handle);
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(status.code, 0x05);
    EXPECT_EQ(disk.ReadFile("GONE.CFG"), std::nullopt);
  } else {
    // Wine shows no such link at all; the new file takes the link's own place.
    EXPECT_FALSE(dos->CommitReplacement(Written("GONE.CFG", kNew)).failed);
    EXPECT_EQ(disk.ReadFile("GONE.CFG"), kNew);
  }
  EXPECT_EQ(disk.List("SETS"), std::vector<std::string>{"REAL.CFG"});
  EXPECT_EQ(HiddenIn("."), std::vector<std::string>{});
}

// Open and Create go by the file the handle has open, not by what its name
// showed: through a link to a read-only file nothing is written or emptied, and
// Create empties only a file that may be written, leaving it as one made anew.
TEST_F(Win32ReplacementTest, OpenAndCreateGoByTheFileTheHandleHasOpen) {
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/RO.CFG", kOld);
  disk.MakeReadOnly("SETS/RO.CFG");
  disk.WriteFile("HIDDEN.CFG", kOld);
  disk.SetDosAttributes("HIDDEN.CFG", FILE_ATTRIBUTE_HIDDEN);
  disk.WriteFile("PLAIN.CFG", kOld);
  disk.SetDosAttributes("PLAIN.CFG", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  FileHandle handle = -1;
  DosStatus hidden = dos->Create(PathOf("HIDDEN.CFG"), handle);
  EXPECT_TRUE(hidden.failed);
  EXPECT_EQ(hidden.code, 0x05);
  EXPECT_EQ(disk.ReadFile("HIDDEN.CFG"), kOld);
  ASSERT_FALSE(dos->Create(PathOf("plain.cfg"), handle).failed);
  EXPECT_FALSE(dos->Close(handle).failed);
  EXPECT_EQ(disk.ReadFile("PLAIN.CFG"), "");
  EXPECT_EQ(AttributesOf("PLAIN.CFG"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

  if (!MakeLink("LINK.CFG", "SETS/RO.CFG")) GTEST_SKIP() << "no symbolic links here";
  DosStatus opened = dos->Open(PathOf("LINK.CFG"), AccessMode::kWrite, handle);
  EXPECT_TRUE(opened.failed);
  EXPECT_EQ(opened.code, 0x05);
  DosStatus created = dos->Create(PathOf("LINK.CFG"), handle);
  EXPECT_TRUE(created.failed);
  EXPECT_EQ(created.code, 0x05);
  EXPECT_EQ(disk.ReadFile("SETS/RO.CFG"), kOld);
  ASSERT_FALSE(dos->Open(PathOf("LINK.CFG"), AccessMode::kRead, handle).failed);
  EXPECT_EQ(ReadAll(handle), kOld);
  EXPECT_FALSE(dos->Close(handle).failed);
}

TEST_F(Win32ReplacementTest, DiscardOrCloseLeavesTheOldFileAsItWas) {
  disk.WriteFile("KESTRN.CFG", kOld);
  const std::map<std::string, std::string> before = disk.Snapshot();
  FileHandle discarded = Written("KESTRN.CFG", kNew);
  EXPECT_FALSE(dos->DiscardReplacement(discarded).failed);
  EXPECT_EQ(dos->CommitReplacement(discarded).code, 0x06) << "the handle is gone";
  FileHandle closed = Written("KESTRN.CFG", kNew);
  EXPECT_FALSE(dos->Close(closed).failed);
  FileHandle left_open = Written("KESTRN.CFG", kNew);
  static_cast<void>(left_open);
  EXPECT_EQ(HiddenIn(".").size(), 1u);
  dos.reset();
  EXPECT_EQ(disk.Snapshot(), before);
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), kOld);
}

TEST_F(Win32ReplacementTest, ANameWithANulByteIsNotReplaced) {
  disk.WriteFile("A", kOld);
  const std::map<std::string, std::string> before = disk.Snapshot();
  FileHandle handle = -1;
  DosStatus status = dos->CreateReplacement(PathOf(std::string("A\0B", 3)), handle);
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.code, 0x03);
  EXPECT_EQ(disk.Snapshot(), before);
}

TEST_F(Win32ReplacementTest, ACommitThatFailsLeavesTheOldFileAsItWas) {
  disk.WriteFile("KESTRN.CFG", kOld);
  const std::map<std::string, std::string> before = disk.Snapshot();

  // Held open by another program that does not share deleting. (A file made
  // read-only meanwhile is one of the service cases every back end shares.)
  HANDLE other = CreateFileW(Wide("KESTRN.CFG").c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  FileHandle handle = Written("KESTRN.CFG", kNew);
  DosStatus status = dos->CommitReplacement(handle);
  CloseHandle(other);
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.code, 0x20);
  EXPECT_EQ(dos->GetExtendedError(), 0x20);
  EXPECT_EQ(disk.Snapshot(), before);
  EXPECT_EQ(dos->Close(handle).code, 0x06) << "the handle is gone either way";
}

}  // namespace
}  // namespace kestrion::testing
