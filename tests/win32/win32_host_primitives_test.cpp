// The Windows host primitives below the hosted DOS: what a look at a name
// finds, that an open takes only the file looked at, a directory read's names,
// the set-aside renames, a cut that cannot tell its file's type, and a single
// try for the lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "programs/program_runner.h"
#include "support/faulty_win32_calls.h"
#include "system/win32/win32_dos_services.h"
#include "system/win32/win32_host_primitives.h"

namespace kestrion::testing {
namespace {

// Drives one Win32HostPrimitives object against real files in a scratch directory, and checks both
// the faults returned and what the disk then holds. A look fills a HostEntry, and opening and
// setting aside take that entry, not a path, so the tests change the disk between look and use to
// see what the entry still allows. A directory read gives pairs of names that the listed look and
// delete take back. An open gives a HostFile for the caller to close, while a lock gives another
// one that has a release of its own.
class Win32HostPrimitivesTest : public ::testing::Test {
 protected:
  Win32HostPrimitivesTest() : host(Win32HostSetup{}) {}

  // Every slash becomes a backslash, so "X/" ends in one, the form in which the directory calls
  // here take a path. The copy goes character by character and keeps a zero byte, so the three
  // characters of "A\0B" reach the host whole.
  std::string PathOf(std::string_view relative) const {
    std::string path = disk.path() + "\\";
    for (char c : relative) path += c == '/' ? '\\' : c;
    return path;
  }
  std::wstring Wide(std::string_view relative) const {
    return std::filesystem::path(PathOf(relative)).wstring();
  }
  DWORD AttributesOf(std::string_view relative) const {
    return GetFileAttributesW(Wide(relative).c_str());
  }
  // A fault is reported but does not end the test, and the entry is returned as it stands. A name
  // that is not there is no fault: it comes back as kMissing.
  HostEntry Look(std::string_view relative) {
    HostEntry entry;
    HostFault fault = host.LookUp(PathOf(relative), entry);
    EXPECT_FALSE(fault.failed()) << relative << " " << fault.code;
    return entry;
  }

  // Declared before the host, so that it is destroyed after it.
  ScratchDirectory disk;
  Win32HostPrimitives host;
};

TEST_F(Win32HostPrimitivesTest, ALookTellsWhatANameIsAndItsAttributes) {
  disk.MakeDirectory("DIR");
  for (const char* name : {"PLAIN.TXT", "RO.TXT", "HIDDEN.TXT", "SYSTEM.TXT"}) {
    disk.WriteFile(name, name);
  }
  disk.MakeReadOnly("RO.TXT");
  disk.SetDosAttributes("HIDDEN.TXT", FILE_ATTRIBUTE_HIDDEN);
  disk.SetDosAttributes("SYSTEM.TXT", FILE_ATTRIBUTE_SYSTEM);
  struct Case {
    std::string path;
    EntryKind kind;
    bool read_only, hidden, system;
  } cases[] = {
      {PathOf("plain.txt"), EntryKind::kFile, false, false, false},
      {PathOf("RO.TXT"), EntryKind::kFile, true, false, false},
      {PathOf("HIDDEN.TXT"), EntryKind::kFile, false, true, false},
      {PathOf("SYSTEM.TXT"), EntryKind::kFile, false, false, true},
      {PathOf("DIR"), EntryKind::kDirectory, false, false, false},
      {PathOf("MISSING.TXT"), EntryKind::kMissing, false, false, false},
      // No file can have a name that Windows cannot take.
      {PathOf(std::string("A\0B", 3)), EntryKind::kMissing, false, false, false},
      {"NUL", EntryKind::kDevice, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HostEntry entry;
    ASSERT_FALSE(host.LookUp(c.path, entry).failed());
    EXPECT_EQ(entry.kind, c.kind);
    EXPECT_EQ(entry.read_only, c.read_only);
    EXPECT_EQ(entry.hidden, c.hidden);
    EXPECT_EQ(entry.system, c.system);
    EXPECT_FALSE(entry.link);
    // Even the missing entry is compared again at the open, because a create must then find the
    // name still free. Only the device goes unchecked.
    EXPECT_EQ(entry.checked_at_open, c.kind != EntryKind::kDevice);
    // The path keeps the spelling it was asked by: "plain.txt" stays small though the file was
    // made as PLAIN.TXT.
    EXPECT_EQ(entry.host_path, c.path);
  }

  // The directory keeps its closing backslash, so directory and name put together give the path
  // back.
  HostEntry plain = Look("plain.txt");
  EXPECT_EQ(plain.directory, disk.path() + "\\");
  EXPECT_EQ(plain.name, "plain.txt");
  EXPECT_FALSE(plain.identity.empty());
  EXPECT_EQ(Look("PLAIN.TXT").identity, plain.identity) << "one file by every spelling";
  EXPECT_NE(Look("RO.TXT").identity, plain.identity);

  // A missing last name is an answer, but a path that leads through a missing directory or through
  // a file fails with 3, path not found. A name with a wildcard fails the same way.
  for (const char* failing : {"NODIR/A.TXT", "*.TXT", "PLAIN.TXT/A.TXT"}) {
    HostEntry entry;
    EXPECT_EQ(host.LookUp(PathOf(failing), entry).code, 0x03) << failing;
  }
}

// Whatever was put under the name after the look is neither opened, nor
// emptied, nor taken over by a file made anew.
TEST_F(Win32HostPrimitivesTest, AnOpenTakesOnlyTheFileThatWasLookedAt) {
  disk.WriteFile("CFG.TXT", "looked at");
  // This attribute is here to be lost. After the create only the archive bit may show, so merely
  // cutting the old file to nothing would not be enough.
  disk.SetDosAttributes("CFG.TXT", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  HostEntry seen = Look("CFG.TXT");
  HostEntry missing = Look("NEW.TXT");
  ASSERT_EQ(missing.kind, EntryKind::kMissing);

  HostFile file = 0;
  ASSERT_FALSE(host.Open(seen, OpenIntent::kCreate, file).failed());
  EXPECT_FALSE(host.Close(file).failed());
  EXPECT_EQ(disk.ReadFile("CFG.TXT"), "") << "emptied: the very file";
  EXPECT_EQ(AttributesOf("CFG.TXT"), DWORD{FILE_ATTRIBUTE_ARCHIVE}) << "as a file made anew";

  // The old file is moved, not deleted, so it still exists with its own identity while a different
  // file takes its name.
  ASSERT_TRUE(MoveFileExW(Wide("CFG.TXT").c_str(), Wide("CFG.OLD").c_str(), 0));
  disk.WriteFile("CFG.TXT", "put there since");
  disk.WriteFile("NEW.TXT", "made since");
  // kCreate is the intent that could do harm here: the text read back below shows that the refusal
  // comes before anything is emptied.
  for (OpenIntent intent : {OpenIntent::kRead, OpenIntent::kWrite, OpenIntent::kCreate}) {
    HostFault fault = host.Open(seen, intent, file);
    EXPECT_EQ(fault.code, 0x05) << static_cast<int>(intent);
    EXPECT_EQ(fault.reason, "replaced by another file while it was being opened");
  }
  // An entry that said missing allows a create only while the name is free.
  EXPECT_EQ(host.Open(missing, OpenIntent::kCreate, file).code, 0x05);
  EXPECT_EQ(disk.ReadFile("CFG.TXT"), "put there since");
  EXPECT_EQ(disk.ReadFile("NEW.TXT"), "made since");
}

TEST_F(Win32HostPrimitivesTest, ADirectoryReadGivesEveryNameWithItsShortName) {
  disk.MakeDirectory("X");
  disk.MakeDirectory("X/Sub");
  disk.WriteFile("X/LOGO.ANS", "");
  disk.WriteFile("X/logo.asc", "");
  disk.WriteFile("X/Welcome Screen.ans", "");
  disk.WriteFile("X/HIDDEN.ANS", "");
  disk.SetDosAttributes("X/HIDDEN.ANS", FILE_ATTRIBUTE_HIDDEN);
  std::string directory;
  ASSERT_FALSE(host.LookUpDirectory(PathOf("X/"), directory).failed());
  EXPECT_EQ(directory, PathOf("X/"));
  std::vector<ListedName> names;
  ASSERT_FALSE(host.ReadDirectory(directory, "LOGO.ANS", names).failed());
  std::map<std::string, std::string> short_names;
  // Keyed by the host's name, so the order of the read does not matter. The seven names are the
  // five entries made in X, Sub among them, with "." and "..".
  for (const ListedName& name : names) short_names[name.host_name] = name.short_name;
  // The hosted listing decides what it shows: every name is given.
  ASSERT_EQ(short_names.size(), 7u);
  EXPECT_EQ(short_names["LOGO.ANS"], "LOGO.ANS");
  EXPECT_EQ(short_names["logo.asc"], "LOGO.ASC");
  EXPECT_EQ(short_names["HIDDEN.ANS"], "HIDDEN.ANS");
  EXPECT_EQ(short_names["Sub"], "SUB");
  EXPECT_TRUE(short_names.count(".") && short_names.count(".."));
  // The characters around the tilde are for Windows to choose, so only the tilde and the extension
  // are checked.
  const std::string& long_one = short_names["Welcome Screen.ans"];
  EXPECT_NE(long_one.find('~'), std::string::npos) << long_one;
  EXPECT_TRUE(long_one.ends_with(".ANS")) << long_one;

  HostEntry entry;
  // The pair from the read is looked up on the disk again, so what comes back is the present state
  // and not that of the read.
  ASSERT_FALSE(host.LookUpListed(directory, {"Welcome Screen.ans", long_one}, entry).failed());
  EXPECT_EQ(entry.kind, EntryKind::kFile);
  ASSERT_FALSE(host.DeleteListed(directory, "Welcome Screen.ans").failed());
  ASSERT_FALSE(host.LookUpListed(directory, {"Welcome Screen.ans", long_one}, entry).failed());
  EXPECT_EQ(entry.kind, EntryKind::kMissing) << "gone since the read";
  EXPECT_FALSE(host.DeleteListed(directory, "Welcome Screen.ans").failed()) << "gone already";
  // No fault does not mean that the entry is gone: Sub is still in the list below.
  EXPECT_FALSE(host.DeleteListed(directory, "Sub").failed()) << "a directory is left";
  EXPECT_EQ(disk.List("X"),
            (std::vector<std::string>{"HIDDEN.ANS", "LOGO.ANS", "Sub", "logo.asc"}));

  names.clear();
  EXPECT_EQ(host.ReadDirectory(PathOf("NODIR/"), {}, names).code, 0x03);
  EXPECT_EQ(host.ReadDirectory(PathOf("X/LOGO.ANS/"), {}, names).code, 0x03);
}

TEST_F(Win32HostPrimitivesTest, ASetAsideFileIsHiddenAndComesBackWithItsAttributes) {
  const DWORD kept = FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ARCHIVE;
  disk.WriteFile("NOW.ANS", "old");
  disk.SetDosAttributes("NOW.ANS", kept);
  // The checks below compare with what the host shows, which need not be just what was set.
  const DWORD before = AttributesOf("NOW.ANS");
  disk.WriteFile(".kestrn-00000001.set", "taken");
  HostEntry entry = Look("NOW.ANS");
  std::string aside;
  // The caller chooses the name. One already taken gives 0x50, file exists, and the entry stays
  // good for another try with the next name.
  EXPECT_EQ(host.RenameAside(entry, ".kestrn-00000001.set", aside).code, 0x50);
  ASSERT_FALSE(host.RenameAside(entry, ".kestrn-00000002.set", aside).failed());
  EXPECT_EQ(aside, PathOf(".kestrn-00000002.set"));
  EXPECT_EQ(AttributesOf(".kestrn-00000002.set"), before | FILE_ATTRIBUTE_HIDDEN);

  disk.WriteFile("NOW.ANS", "new");
  // Putting back never replaces a file here: the old one stays aside, and the same call works once
  // the name is free.
  HostFault fault = host.RenameBack(aside, PathOf("NOW.ANS"));
  EXPECT_EQ(fault.code, 0x05);
  EXPECT_EQ(fault.reason, "a file has its name again");
  ASSERT_TRUE(DeleteFileW(Wide("NOW.ANS").c_str()));
  ASSERT_FALSE(host.RenameBack(aside, PathOf("NOW.ANS")).failed());
  EXPECT_EQ(disk.ReadFile("NOW.ANS"), "old");
  EXPECT_EQ(AttributesOf("NOW.ANS"), before);
}

// A write of no bytes cuts a file at its position. When the handle's type
// cannot be told, the cut fails: taken for a device, it would be skipped and a
// file rewritten shorter would keep the end of its old text.
TEST_F(Win32HostPrimitivesTest, ACutThatCannotTellTheFilesTypeFails) {
  disk.WriteFile("KESTRN.CFG", "C:\\NOW\\S\r\nC:\\SETS\\\r\n12\r\n");
  HostFile file = 0;
  ASSERT_FALSE(host.Open(Look("KESTRN.CFG"), OpenIntent::kWrite, file).failed());
  {
    // The fault strikes the first call made in this block, which the log shows to be GetFileType.
    // It ends with the block, so the second cut on the same handle goes through.
    FaultyWin32Calls calls({.nth_call = 1, .error = ERROR_INVALID_HANDLE});
    HostFault fault = host.CutAtPosition(file);
    // The fault's words come after; no SetEndOfFile comes at all.
    ASSERT_FALSE(calls.Log().empty());
    EXPECT_EQ(calls.Log().front(), "GetFileType " + LoggedHandle(reinterpret_cast<HANDLE>(file)));
    for (const std::string& call : calls.Log()) EXPECT_FALSE(call.starts_with("SetEndOfFile"));
    EXPECT_EQ(fault.code, 0x06);
  }
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), "C:\\NOW\\S\r\nC:\\SETS\\\r\n12\r\n");
  // Nothing was read or written since the open, so the position is still 0 and the cut leaves an
  // empty file.
  EXPECT_FALSE(host.CutAtPosition(file).failed());
  EXPECT_FALSE(host.Close(file).failed());
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), "");
}

TEST_F(Win32HostPrimitivesTest, ALockIsTriedOnceAndOutlivesTheFile) {
  disk.WriteFile("KESTRN.CFG", "configuration");
  Win32HostPrimitives other(Win32HostSetup{});
  HostEntry entry = Look("KESTRN.CFG");
  HostFile mine = 0, theirs = 0, lock = 0, their_lock = 0;
  ASSERT_FALSE(host.Open(entry, OpenIntent::kRead, mine).failed());
  ASSERT_FALSE(other.Open(entry, OpenIntent::kRead, theirs).failed());
  bool taken = false;
  ASSERT_FALSE(host.TryLock(mine, taken, lock).failed());
  EXPECT_TRUE(taken);
  EXPECT_FALSE(host.Close(mine).failed()) << "the lock is on a handle of its own";
  std::string identity;
  ASSERT_FALSE(host.IdentityOfOpen(lock, identity).failed());
  EXPECT_EQ(identity, entry.identity);

  auto start = GetTickCount64();
  // The variable taken still holds true from the first lock, so the false below has to be written
  // by this call. A lock held elsewhere is an answer, not a fault.
  ASSERT_FALSE(other.TryLock(theirs, taken, their_lock).failed());
  EXPECT_FALSE(taken);
  EXPECT_LT(GetTickCount64() - start, 1000u) << "no wait";
  host.ReleaseLock(lock);
  // The release is what frees the file. Closing mine did not, as the refused try before it shows.
  ASSERT_FALSE(other.TryLock(theirs, taken, their_lock).failed());
  EXPECT_TRUE(taken);
  other.ReleaseLock(their_lock);
  EXPECT_FALSE(other.Close(theirs).failed());
}

}  // namespace
}  // namespace kestrion::testing
