// Directory searches and deletion through the host back end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/host_files.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

using testing::HostDirectoryOrder;
using testing::HostEntryExists;
using testing::MakeHostDirectory;
using testing::MakeTestServices;
using testing::SetDosAttrib;
using testing::TempDir;
using testing::WriteHostFile;

std::string Upper(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

class PosixListingTest : public ::testing::Test {
 protected:
  // The whole listing of a pattern, as FindFirst and FindNext give it.
  std::vector<std::string> List(std::string_view pattern) {
    std::vector<std::string> names;
    FindArea area;
    for (DosStatus status = dos->FindFirst(pattern, area); !status.failed;
         status = dos->FindNext(area)) {
      names.push_back(area.found_name);
    }
    return names;
  }

  // The host names of members, in the directory's own order, as a listing shows them.
  std::vector<std::string> InDirectoryOrder(const std::set<std::string>& members) {
    std::vector<std::string> names;
    for (const std::string& name : HostDirectoryOrder(dir.path())) {
      if (members.count(name)) names.push_back(Upper(name));
    }
    return names;
  }

  TempDir dir;
  std::unique_ptr<DosServices> dos = MakeTestServices({"KESTRION_DRIVE_X=" + dir.path()});
};

TEST_F(PosixListingTest, SetPatternListsOnlyItsOrdinaryShortNamesInCapitals) {
  for (std::string name : {"2.ans", "2.Asc", "2", "2.x", "20.ANS", "12.ANS", "2A.ANS", "2.long",
                           "2.a.b", "2.hid", "2.sys", ".2", "2 .x"}) {
    WriteHostFile(dir / name, name);
  }
  SetDosAttrib(dir / "2.hid", "0x2");
  SetDosAttrib(dir / "2.sys", "0x4");
  MakeHostDirectory(dir / "2.dir");
  ASSERT_EQ(symlink("nowhere", (dir / "2.lnk").c_str()), 0);
  WriteHostFile(dir / "2.rdo", "read-only files are listed");
  chmod((dir / "2.rdo").c_str(), 0444);

  std::vector<std::string> expected = InDirectoryOrder({"2.ans", "2.Asc", "2", "2.x", "2.rdo"});
  EXPECT_EQ(List("X:\\2.*"), expected);
  EXPECT_EQ(List("x:2.*"), expected);
  EXPECT_EQ(List(dir.path() + "/2.*"), expected);
}

TEST_F(PosixListingTest, TemplatesMatchPositionByPosition) {
  for (std::string name :
       {"2", "2.ANS", "LOGO.ANS", "LOGO.TXT", "LOGO", "LOGO2.ANS", "LONGNAME.TXT"}) {
    WriteHostFile(dir / name, "");
  }
  struct Case {
    std::string pattern;
    std::set<std::string> members;
  } cases[] = {
      {"X:\\LOGO.*", {"LOGO.ANS", "LOGO.TXT", "LOGO"}},
      {"X:\\logo.ans", {"LOGO.ANS"}},
      {"X:\\LOGO", {"LOGO"}},
      {"X:\\LOGO?.*", {"LOGO.ANS", "LOGO.TXT", "LOGO", "LOGO2.ANS"}},
      {"X:\\*.ANS", {"2.ANS", "LOGO.ANS", "LOGO2.ANS"}},
      {"X:\\LONGNAMEXYZ.TXTX", {"LONGNAME.TXT"}},
      {"X:\\", {"2", "2.ANS", "LOGO.ANS", "LOGO.TXT", "LOGO", "LOGO2.ANS", "LONGNAME.TXT"}},
      {"X:", {"2", "2.ANS", "LOGO.ANS", "LOGO.TXT", "LOGO", "LOGO2.ANS", "LONGNAME.TXT"}},
  };
  for (const Case& c : cases) EXPECT_EQ(List(c.pattern), InDirectoryOrder(c.members)) << c.pattern;
}

TEST_F(PosixListingTest, FailedSearchesSayWhy) {
  WriteHostFile(dir / "file", "");
  struct Case {
    std::string pattern;
    DosErrorCode code;
  } cases[] = {
      {"X:\\NOTHING.*", dos_code::kNoMoreFiles},  {"X:\\GONE\\*.*", dos_code::kPathNotFound},
      {"X:\\FILE\\*.*", dos_code::kPathNotFound}, {"X:\\*\\*.*", dos_code::kPathNotFound},
      {"R:\\*.*", dos_code::kInvalidDrive},
  };
  for (const Case& c : cases) {
    FindArea area;
    DosStatus status = dos->FindFirst(c.pattern, area);
    EXPECT_TRUE(status.failed) << c.pattern;
    EXPECT_EQ(status.code, c.code) << c.pattern;
    EXPECT_EQ(dos->GetExtendedError(), c.code) << c.pattern;
    EXPECT_EQ(area.found_name, "") << c.pattern;
    EXPECT_EQ(dos->FindNext(area).code, dos_code::kNoMoreFiles) << c.pattern;
  }
}

TEST_F(PosixListingTest, AFinishedListingStaysFinished) {
  WriteHostFile(dir / "ONE.TXT", "");
  FindArea area;
  ASSERT_FALSE(dos->FindFirst("X:\\*.TXT", area).failed);
  EXPECT_EQ(area.found_name, "ONE.TXT");
  EXPECT_EQ(dos->FindNext(area).code, dos_code::kNoMoreFiles);
  WriteHostFile(dir / "TWO.TXT", "");
  EXPECT_EQ(dos->FindNext(area).code, dos_code::kNoMoreFiles);
  FindArea never_begun;
  EXPECT_EQ(dos->FindNext(never_begun).code, dos_code::kNoMoreFiles);
}

TEST_F(PosixListingTest, EntriesGoneOrHiddenSinceTheStartAreSkipped) {
  std::set<std::string> all = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"};
  for (const std::string& name : all) WriteHostFile(dir / name, "");
  std::vector<std::string> order = InDirectoryOrder(all);

  FindArea area;
  ASSERT_FALSE(dos->FindFirst("X:\\*.TXT", area).failed);
  EXPECT_EQ(area.found_name, order[0]);
  ASSERT_EQ(unlink((dir / order[1]).c_str()), 0);
  SetDosAttrib(dir / order[2], "0x2");
  ASSERT_EQ(unlink((dir / order[3]).c_str()), 0);
  MakeHostDirectory(dir / order[3]);  // a directory now stands where the file was
  ASSERT_FALSE(dos->FindNext(area).failed);
  EXPECT_EQ(area.found_name, order[4]);
  EXPECT_EQ(dos->FindNext(area).code, dos_code::kNoMoreFiles);
}

TEST_F(PosixListingTest, TwoListingsSideBySide) {
  for (std::string name : {"A.1", "B.1", "C.2"}) WriteHostFile(dir / name, "");
  std::vector<std::string> ones = InDirectoryOrder({"A.1", "B.1"});
  FindArea first;
  FindArea second;
  ASSERT_FALSE(dos->FindFirst("X:\\*.1", first).failed);
  ASSERT_FALSE(dos->FindFirst("X:\\*.2", second).failed);
  EXPECT_EQ(first.found_name, ones[0]);
  EXPECT_EQ(second.found_name, "C.2");
  ASSERT_FALSE(dos->FindNext(first).failed);
  EXPECT_EQ(first.found_name, ones[1]);
  EXPECT_TRUE(dos->FindNext(second).failed);
}

// The removal of an installed screen: a listing of TARGET.*, and for each name
// the deletion of every file matching TARGET + its extension, each by its bare
// name, while the outer listing goes on. Host names that differ only in case show
// as one DOS name; the first pass deletes them all, and the outer listing then
// skips them, so no pass finds nothing to delete.
TEST_F(PosixListingTest, RemovalDeletesNamesThatDifferOnlyInCase) {
  for (std::string name : {"logo.ans", "LOGO.ANS", "Logo.Ans", "Logo.Txt", "LOGO2.ANS"}) {
    WriteHostFile(dir / name, "");
  }
  std::vector<std::string> passes;
  int deletions = 0;
  FindArea outer;
  for (DosStatus status = dos->FindFirst("X:\\LOGO.*", outer); !status.failed;
       status = dos->FindNext(outer)) {
    std::string name = outer.found_name;
    std::string extension = name.substr(name.find('.'));
    passes.push_back(name);
    int matched = 0;
    FindArea inner;
    for (DosStatus found = dos->FindFirst("X:\\LOGO" + extension, inner); !found.failed;
         found = dos->FindNext(inner)) {
      ++matched;
      EXPECT_FALSE(dos->Delete("X:\\" + inner.found_name).failed) << inner.found_name;
      ++deletions;
    }
    EXPECT_GT(matched, 0) << "a pass for " << name << " would find nothing to delete";
  }
  std::sort(passes.begin(), passes.end());
  EXPECT_EQ(passes, (std::vector<std::string>{"LOGO.ANS", "LOGO.TXT"}));
  EXPECT_EQ(deletions, 4);
  EXPECT_EQ(HostDirectoryOrder(dir.path()), std::vector<std::string>{"LOGO2.ANS"});
}

TEST_F(PosixListingTest, DeleteOneFileOrSayWhyNot) {
  MakeHostDirectory(dir / "Sub");
  WriteHostFile(dir / "Sub/Gone.Txt", "");
  WriteHostFile(dir / "locked.txt", "");
  SetDosAttrib(dir / "locked.txt", "0x01");
  WriteHostFile(dir / "hid.txt", "");
  SetDosAttrib(dir / "hid.txt", "0x02");
  WriteHostFile(dir / "sys.txt", "");
  SetDosAttrib(dir / "sys.txt", "0x04");
  EXPECT_FALSE(dos->Delete("x:/sub\\GONE.TXT").failed);
  EXPECT_FALSE(HostEntryExists(dir / "Sub/Gone.Txt"));

  struct Case {
    std::string path;
    DosErrorCode code;
  } cases[] = {
      {"X:\\SUB\\GONE.TXT", dos_code::kFileNotFound},
      {"X:\\NOPE\\GONE.TXT", dos_code::kPathNotFound},
      {"X:\\SUB", dos_code::kAccessDenied},
      {"X:\\LOCKED.TXT", dos_code::kAccessDenied},
      {"X:\\HID.TXT", dos_code::kAccessDenied},
      {"X:\\SYS.TXT", dos_code::kAccessDenied},
      {"X:\\NUL", dos_code::kAccessDenied},
      {"K:\\A.TXT", dos_code::kInvalidDrive},
  };
  for (const Case& c : cases) {
    DosStatus status = dos->Delete(c.path);
    EXPECT_TRUE(status.failed) << c.path;
    EXPECT_EQ(status.code, c.code) << c.path;
    EXPECT_EQ(dos->GetExtendedError(), c.code) << c.path;
  }
  EXPECT_TRUE(HostEntryExists(dir / "locked.txt"));
  EXPECT_TRUE(HostEntryExists(dir / "hid.txt"));
  EXPECT_TRUE(HostEntryExists(dir / "sys.txt"));
  EXPECT_TRUE(HostEntryExists(dir / "Sub"));
}

// An ordinary file listed under a name that, written exactly, is a hidden file
// of another case: deleting by the listed name leaves the hidden one alone.
TEST_F(PosixListingTest, HiddenTwinOfAListedNameIsNeverDeleted) {
  WriteHostFile(dir / "logo.ans", "ordinary");
  WriteHostFile(dir / "LOGO.ANS", "hidden");
  SetDosAttrib(dir / "LOGO.ANS", "0x02");
  EXPECT_EQ(List("X:\\LOGO.*"), std::vector<std::string>{"LOGO.ANS"});
  DosStatus status = dos->Delete("X:\\LOGO.ANS");
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.code, dos_code::kAccessDenied);
  EXPECT_EQ(testing::ReadHostFile(dir / "LOGO.ANS"), "hidden");
}

TEST_F(PosixListingTest, HiddenAndSystemByDosAttribOrDotName) {
  WriteHostFile(dir / "shown.txt", "");
  WriteHostFile(dir / ".dot", "");
  WriteHostFile(dir / "hid.txt", "");
  WriteHostFile(dir / "sys.txt", "");
  WriteHostFile(dir / "arch.txt", "");
  SetDosAttrib(dir / "hid.txt", "0x22");
  SetDosAttrib(dir / "sys.txt", "0x24");
  SetDosAttrib(dir / "arch.txt", "0x20");
  // ".dot" has no valid short name anyway; a listing never shows it.
  EXPECT_EQ(List("X:\\*.*"), InDirectoryOrder({"shown.txt", "arch.txt"}));
}

}  // namespace
}  // namespace kestrion
