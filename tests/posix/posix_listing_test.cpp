// Directory searches and deletion through the host back end, where the host has
// more to it than the service cases every back end shares.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/posix_test_services.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

using testing::MakeTestServices;
using testing::ScratchDirectory;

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

  // The same by whole host names (FindFirstNamed).
  std::vector<std::string> ListNamed(std::string_view pattern) {
    std::vector<std::string> names;
    FindArea area;
    for (DosStatus status = dos->FindFirstNamed(pattern, area); !status.failed;
         status = dos->FindNext(area)) {
      names.push_back(area.found_name);
    }
    return names;
  }

  // The host names of members, in the directory's own order, as a listing shows them.
  std::vector<std::string> InDirectoryOrder(const std::set<std::string>& members) {
    std::vector<std::string> names;
    for (const std::string& name : dir.DirectoryOrder()) {
      if (members.count(name)) names.push_back(Upper(name));
    }
    return names;
  }

  ScratchDirectory dir;
  std::unique_ptr<DosServices> dos = MakeTestServices({"KESTRION_DRIVE_X=" + dir.path()});
};

TEST_F(PosixListingTest, SetPatternListsOnlyItsOrdinaryShortNamesInCapitals) {
  for (std::string name : {"2.ans", "2.Asc", "2", "2.x", "20.ANS", "12.ANS", "2A.ANS", "2.long",
                           "2.a.b", "2.hid", "2.sys", ".2", "2 .x"}) {
    dir.WriteFile(name, name);
  }
  dir.SetDosAttributes("2.hid", 0x2);
  dir.SetDosAttributes("2.sys", 0x4);
  dir.MakeDirectory("2.dir");
  ASSERT_EQ(symlink("nowhere", (dir / "2.lnk").c_str()), 0);
  dir.WriteFile("2.rdo", "read-only files are listed");
  chmod((dir / "2.rdo").c_str(), 0444);

  std::vector<std::string> expected = InDirectoryOrder({"2.ans", "2.Asc", "2", "2.x", "2.rdo"});
  EXPECT_EQ(List("X:\\2.*"), expected);
  EXPECT_EQ(List("x:2.*"), expected);
  EXPECT_EQ(List(dir.path() + "/2.*"), expected);
}

// A base that is no short name finds its files by their whole names, in any
// case, alone or with a short extension; a listing by templates never shows them.
TEST_F(PosixListingTest, WholeNamesOfALongBaseInCapitals) {
  for (std::string name :
       {"WelcomeScreen.ans", "WELCOMESCREEN", "welcomescreen.Asc", "WELCOMESCREEN.ansi",
        "WELCOMESCREEN2.ANS", "WELCOMES.ANS", "WELCOMESCREEN.a.b", "WELCOMESCREEN.hid",
        ".WELCOMESCREEN.ANS", "my login.ans", "MY LOGIN", "L,G.ANS", "l,g"}) {
    dir.WriteFile(name, name);
  }
  dir.SetDosAttributes("WELCOMESCREEN.hid", 0x2);
  dir.MakeDirectory("WELCOMESCREEN.DIR");
  ASSERT_EQ(symlink("WELCOMES.ANS", (dir / "WELCOMESCREEN.LNK").c_str()), 0);
  struct Case {
    std::string pattern;
    std::set<std::string> members;  // host names, listed in capitals in directory order
  } cases[] = {
      {"X:\\WELCOMESCREEN.*", {"WelcomeScreen.ans", "WELCOMESCREEN", "welcomescreen.Asc"}},
      {"x:welcomescreen.ANS", {"WelcomeScreen.ans"}},
      {"X:\\MY LOGIN.*", {"my login.ans", "MY LOGIN"}},
      {"X:\\L,G.*", {"L,G.ANS", "l,g"}},
      {"X:\\WELCOMES.*", {"WELCOMES.ANS"}},
      {"X:\\WELCOMESCREEN.ANSI", {"WELCOMESCREEN.ansi"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListNamed(c.pattern), InDirectoryOrder(c.members)) << c.pattern;
  }
  EXPECT_EQ(List("X:\\WELCOMESCREEN.*"), std::vector<std::string>{"WELCOMES.ANS"});
  FindArea area;
  DosStatus missing = dos->FindFirstNamed("X:\\NODIR\\WELCOMESCREEN.*", area);
  EXPECT_EQ(missing.code, 0x03);
  DosStatus none = dos->FindFirstNamed("X:\\NOTHING.*", area);
  EXPECT_EQ(none.code, 0x12);
}

// A drive alone is its directory, every name of it in directory order.
TEST_F(PosixListingTest, TheDriveAloneListsItsDirectory) {
  for (std::string name : {"2", "2.ANS", "LOGO.ANS", "LONGNAME.TXT"}) dir.WriteFile(name, "");
  EXPECT_EQ(List("X:"), InDirectoryOrder({"2", "2.ANS", "LOGO.ANS", "LONGNAME.TXT"}));
}

TEST_F(PosixListingTest, AnUnknownDriveIsInvalid) {
  FindArea area;
  DosStatus status = dos->FindFirst("R:\\*.*", area);
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.code, dos_code::kInvalidDrive);
  EXPECT_EQ(dos->GetExtendedError(), dos_code::kInvalidDrive);
  EXPECT_EQ(dos->FindNext(area).code, dos_code::kNoMoreFiles);
}

TEST_F(PosixListingTest, AFinishedListingStaysFinished) {
  dir.WriteFile("ONE.TXT", "");
  FindArea area;
  ASSERT_FALSE(dos->FindFirst("X:\\*.TXT", area).failed);
  EXPECT_EQ(area.found_name, "ONE.TXT");
  EXPECT_EQ(dos->FindNext(area).code, dos_code::kNoMoreFiles);
  dir.WriteFile("TWO.TXT", "");
  EXPECT_EQ(dos->FindNext(area).code, dos_code::kNoMoreFiles);
  FindArea never_begun;
  EXPECT_EQ(dos->FindNext(never_begun).code, dos_code::kNoMoreFiles);
}

TEST_F(PosixListingTest, EntriesGoneOrHiddenSinceTheStartAreSkipped) {
  std::set<std::string> all = {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"};
  for (const std::string& name : all) dir.WriteFile(name, "");
  std::vector<std::string> order = InDirectoryOrder(all);

  FindArea area;
  ASSERT_FALSE(dos->FindFirst("X:\\*.TXT", area).failed);
  EXPECT_EQ(area.found_name, order[0]);
  ASSERT_EQ(unlink((dir / order[1]).c_str()), 0);
  dir.SetDosAttributes(order[2], 0x2);
  ASSERT_EQ(unlink((dir / order[3]).c_str()), 0);
  dir.MakeDirectory(order[3]);  // a directory now stands where the file was
  ASSERT_FALSE(dos->FindNext(area).failed);
  EXPECT_EQ(area.found_name, order[4]);
  EXPECT_EQ(dos->FindNext(area).code, dos_code::kNoMoreFiles);
}

// The removal of an installed screen: a listing of TARGET.*, and for each name
// the deletion of every file matching TARGET + its extension, each by its bare
// name, while the outer listing goes on. Host names that differ only in case show
// as one DOS name; the first pass deletes them all, and the outer listing then
// skips them, so no pass finds nothing to delete.
TEST_F(PosixListingTest, RemovalDeletesNamesThatDifferOnlyInCase) {
  for (std::string name : {"logo.ans", "LOGO.ANS", "Logo.Ans", "Logo.Txt", "LOGO2.ANS"}) {
    dir.WriteFile(name, "");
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
  EXPECT_EQ(dir.DirectoryOrder(), std::vector<std::string>{"LOGO2.ANS"});
}

// Either separator, any case; and a drive that no variable names.
TEST_F(PosixListingTest, DeleteTakesAnyDosSpellingOfTheName) {
  dir.MakeDirectory("Sub");
  dir.WriteFile("Sub/Gone.Txt", "");
  EXPECT_FALSE(dos->Delete("x:/sub\\GONE.TXT").failed);
  EXPECT_FALSE(dir.Exists("Sub/Gone.Txt"));
  DosStatus status = dos->Delete("K:\\A.TXT");
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.code, dos_code::kInvalidDrive);
  EXPECT_EQ(dos->GetExtendedError(), dos_code::kInvalidDrive);
}

// An ordinary file listed under a name that, written exactly, is a hidden file
// of another case: deleting by the listed name leaves the hidden one alone.
TEST_F(PosixListingTest, HiddenTwinOfAListedNameIsNeverDeleted) {
  dir.WriteFile("logo.ans", "ordinary");
  dir.WriteFile("LOGO.ANS", "hidden");
  dir.SetDosAttributes("LOGO.ANS", 0x02);
  EXPECT_EQ(List("X:\\LOGO.*"), std::vector<std::string>{"LOGO.ANS"});
  DosStatus status = dos->Delete("X:\\LOGO.ANS");
  EXPECT_TRUE(status.failed);
  EXPECT_EQ(status.code, dos_code::kAccessDenied);
  EXPECT_EQ(dir.ReadFile("LOGO.ANS"), "hidden");
}

TEST_F(PosixListingTest, HiddenAndSystemByDosAttribOrDotName) {
  dir.WriteFile("shown.txt", "");
  dir.WriteFile(".dot", "");
  dir.WriteFile("hid.txt", "");
  dir.WriteFile("sys.txt", "");
  dir.WriteFile("arch.txt", "");
  dir.SetDosAttributes("hid.txt", 0x22);
  dir.SetDosAttributes("sys.txt", 0x24);
  dir.SetDosAttributes("arch.txt", 0x20);
  // ".dot" has no valid short name anyway; a listing never shows it.
  EXPECT_EQ(List("X:\\*.*"), InDirectoryOrder({"shown.txt", "arch.txt"}));
}

}  // namespace
}  // namespace kestrion
