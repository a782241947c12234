// Listings by the DOS matching rules, on each file's short name: what Windows
// adds to the service cases every back end shares.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/win32_fixture.h"
#include "system/short_names.h"

namespace kestrion::testing {
namespace {

// Checks what the DOS services list from files made on a real disk. A FindArea holds the state of
// one listing: FindFirst or FindFirstNamed begins it, FindNext moves it on, and a failed status
// ends it. FindFirst matches templates against short names, while FindFirstNamed also takes a base
// that could not be a short name. The helpers gather the names, or each match's attributes and
// identity, and most comparisons are made without regard to order. Names found are also handed
// back to the services, to show that they lead to the right files.
class Win32ListingTest : public Win32Fixture {
 protected:
  // Every name of the listing, and the code that ended it.
  std::vector<std::string> Listing(const std::string& pattern, DosErrorCode* end = nullptr) {
    std::vector<std::string> names;
    FindArea area;
    DosStatus status = dos->FindFirst(pattern, area);
    while (!status.failed) {
      names.push_back(area.found_name);
      status = dos->FindNext(area);
    }
    // The status left is the one that failed: 0x12, no more files, after a full listing. If
    // FindFirst itself fails, this is its code and the list is empty.
    if (end) *end = status.code;
    return names;
  }
  // Each match of a listing with what the listing tells of it.
  struct Match {
    std::uint8_t attributes = 0;
    std::string identity;
  };
  // A name given twice would show once, and the code that ended the listing is not kept, so a
  // failed FindFirst gives an empty map.
  std::map<std::string, Match> Matches(const std::string& pattern) {
    std::map<std::string, Match> matches;
    FindArea area;
    for (DosStatus status = dos->FindFirst(pattern, area); !status.failed;
         status = dos->FindNext(area)) {
      matches[area.found_name] = {area.found_attributes, area.found_identity};
    }
    return matches;
  }
  // The tests do not rely on the order in which a directory is read. Sorting is by bytes, which
  // puts "2" before "2.ANS".
  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Win32ListingTest, OrdinaryFilesMatchingTheTemplateInCapitals) {
  // The name 2.DIR fits the template 2.*, so its absence below shows that directories are left
  // out. The hidden 2.BAK and the system file 2.SYS do the same for their attributes.
  disk.MakeDirectory("SETS/2.DIR");
  for (const char* name : {"2.ANS", "20.ANS", "2.ASC", "2.BAK", "2", "2.SYS", "12.ANS", "2A.ANS",
                           "2.txt", "2.ansi", "2 copy.ans", ".2.ANS"}) {
    disk.WriteFile(std::string("SETS/") + name, name);
  }
  disk.SetDosAttributes("SETS/2.BAK", FILE_ATTRIBUTE_HIDDEN);
  disk.SetDosAttributes("SETS/2.SYS", FILE_ATTRIBUTE_SYSTEM);

  DosErrorCode end = 0;
  // The base must be exactly 2, with any extension or none, so 20.ANS, 12.ANS and 2A.ANS fall out.
  // The names 2.ansi, "2 copy.ans" and .2.ANS are no short names, and what stands for them has
  // another base.
  EXPECT_EQ(Sorted(Listing(PathOf("SETS/2.*"), &end)),
            (std::vector<std::string>{"2", "2.ANS", "2.ASC", "2.TXT"}));
  EXPECT_EQ(end, 0x12);
  // The pattern may be in any case. A?S takes ANS but not ASC, which ends in another letter.
  EXPECT_EQ(Sorted(Listing(PathOf("sets/2.a?s"))), (std::vector<std::string>{"2.ANS"}));
  // Without an extension in the pattern, only the file without one is found.
  EXPECT_EQ(Listing(PathOf("SETS/2")), std::vector<std::string>{"2"});
  // Eight question marks also match a shorter base, here the single character of 2.ASC.
  EXPECT_EQ(Sorted(Listing(PathOf("SETS/") + "????????.AS?")),
            (std::vector<std::string>{"2.ASC"}));
}

TEST_F(Win32ListingTest, ALongNameTakesPartByItsShortName) {
  disk.MakeDirectory("X");
  disk.WriteFile("X/Welcome Screen.ans", "long");
  std::vector<std::string> names = Listing(PathOf("X/*.ANS"));
  ASSERT_EQ(names.size(), 1u);
  const std::string& short_name = names[0];
  EXPECT_EQ(ShortNameOf(short_name), short_name) << "a valid short name, in capitals";
  EXPECT_NE(short_name.find('~'), std::string::npos) << short_name;
  // Deleting by that name takes the file with the long name.
  EXPECT_FALSE(dos->Delete(PathOf("X/" + short_name)).failed);
  EXPECT_EQ(disk.List("X"), std::vector<std::string>{});
}

// A base that is no short name finds its files by their whole names, in any
// case, alone or with a short extension, never by the short names Windows gives.
TEST_F(Win32ListingTest, WholeNamesOfALongBaseInCapitals) {
  disk.MakeDirectory("X/WELCOMESCREEN.DIR");
  for (const char* name : {"WelcomeScreen.ans", "WELCOMESCREEN", "WELCOMESCREEN.ansi",
                           "WELCOMESCREEN2.ANS", "WELCOMES.ANS", "WELCOMESCREEN.a.b",
                           "WELCOMESCREEN.HID", "my login.ans", "MY LOGIN", "L,G.ANS"}) {
    disk.WriteFile(std::string("X/") + name, name);
  }
  disk.SetDosAttributes("X/WELCOMESCREEN.HID", FILE_ATTRIBUTE_HIDDEN);
  // The loop of Listing, but begun by FindFirstNamed. The same FindNext goes on with it, so the
  // area has to carry which listing was begun.
  auto named = [this](const std::string& pattern) {
    std::vector<std::string> names;
    FindArea area;
    for (DosStatus status = dos->FindFirstNamed(pattern, area); !status.failed;
         status = dos->FindNext(area)) {
      names.push_back(area.found_name);
    }
    return Sorted(names);
  };
  // Left out are the extension of four letters, the name with two dots, the longer base
  // WELCOMESCREEN2, the hidden file and the directory.
  EXPECT_EQ(named(PathOf("X/WELCOMESCREEN.*")),
            (std::vector<std::string>{"WELCOMESCREEN", "WELCOMESCREEN.ANS"}));
  EXPECT_EQ(named(PathOf("x/welcomescreen.ANS")), std::vector<std::string>{"WELCOMESCREEN.ANS"});
  // Length is not all that makes a base no short name. MY LOGIN has only eight characters and L,G
  // three, but the blank and the comma keep them from being short names.
  EXPECT_EQ(named(PathOf("X/MY LOGIN.*")), (std::vector<std::string>{"MY LOGIN", "MY LOGIN.ANS"}));
  EXPECT_EQ(named(PathOf("X/L,G.*")), std::vector<std::string>{"L,G.ANS"});
  // WELCOMES is a valid short base, and also the first eight letters of the long one. It takes its
  // own file and none of the long names.
  EXPECT_EQ(named(PathOf("X/WELCOMES.*")), std::vector<std::string>{"WELCOMES.ANS"});
  // By templates the base of thirteen letters counts only up to its eighth, so the same pattern
  // finds WELCOMES.ANS instead.
  EXPECT_EQ(Listing(PathOf("X/WELCOMESCREEN.*")), std::vector<std::string>{"WELCOMES.ANS"});
  // Set aside and put back by the name listed.
  std::string aside;
  ASSERT_FALSE(dos->SetAside(PathOf("X/WELCOMESCREEN.ANS"), aside).failed);
  EXPECT_EQ(named(PathOf("X/WELCOMESCREEN.*")), std::vector<std::string>{"WELCOMESCREEN"});
  ASSERT_FALSE(dos->PutBack(aside, PathOf("X/WELCOMESCREEN.ANS")).failed);
  // Each file was written with its own name as its text, so the small letters prove that the very
  // file came back.
  EXPECT_EQ(disk.ReadFile("X/WELCOMESCREEN.ANS"), "WelcomeScreen.ans");
}

// A base written as the short name Windows gives a long name still takes that
// file, as a listing by templates does.
TEST_F(Win32ListingTest, ABaseWrittenAsAShortNameTakesTheLongNamedFile) {
  disk.MakeDirectory("X");
  disk.WriteFile("X/Welcome Screen.ans", "long");
  std::vector<std::string> names = Listing(PathOf("X/*.ANS"));
  ASSERT_EQ(names.size(), 1u);
  const std::string alias = names[0];
  ASSERT_NE(alias.find('~'), std::string::npos) << alias;
  // For an alias such as WELCOM~1.ANS this is WELCOM~1. It is taken from a listing because Windows
  // chooses the alias.
  const std::string base = alias.substr(0, alias.find('.'));
  std::vector<std::string> named;
  FindArea area;
  for (DosStatus status = dos->FindFirstNamed(PathOf("X/" + base + ".*"), area); !status.failed;
       status = dos->FindNext(area)) {
    named.push_back(area.found_name);
  }
  EXPECT_EQ(named, std::vector<std::string>{alias});
}

TEST_F(Win32ListingTest, TheListingIsTakenAtItsStart) {
  disk.MakeDirectory("X");
  for (const char* name : {"LOGO.A", "LOGO.B", "LOGO.C"}) disk.WriteFile(std::string("X/") + name, "");
  FindArea area;
  ASSERT_FALSE(dos->FindFirst(PathOf("X/LOGO.*"), area).failed);
  std::vector<std::string> names = {area.found_name};
  // The file just given goes, another one goes, a new one comes: only those
  // still there from the start are given.
  EXPECT_FALSE(dos->Delete(PathOf("X/" + area.found_name)).failed);
  // Whichever name came first, this is one not yet given: LOGO.B after LOGO.A, otherwise LOGO.A.
  std::string other = area.found_name == "LOGO.A" ? "LOGO.B" : "LOGO.A";
  EXPECT_FALSE(dos->Delete(PathOf("X/" + other)).failed);
  disk.WriteFile("X/LOGO.D", "");
  while (!dos->FindNext(area).failed) names.push_back(area.found_name);
  // Three files at the start, less the one deleted before its turn, leave two: the first, given
  // before it was deleted, and one more.
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(std::count(names.begin(), names.end(), other), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "LOGO.D"), 0);
  // The failing FindNext clears the name, so the last match cannot be taken for a new one.
  EXPECT_EQ(area.found_name, "");
}

TEST_F(Win32ListingTest, EachMatchShowsItsReadOnlyAndArchiveBits) {
  disk.MakeDirectory("X");
  struct Case {
    const char* name;
    DWORD windows_attributes;
    // 0x20 is the archive bit and 0x01 read-only, so both make 0x21. The not-indexed attribute
    // lies above the low byte and has no DOS bit.
    std::uint8_t bits;
  } cases[] = {
      // Wine shows every file with its archive bit, whatever was set, so the
      // files here all have it.
      {"ARCHIVE.ANS", FILE_ATTRIBUTE_ARCHIVE, 0x20},
      {"RONLY.ANS", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 0x21},
      {"UNINDEX.ANS", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ARCHIVE, 0x20},
  };
  std::map<std::string, std::uint8_t> expected;
  for (const Case& c : cases) {
    disk.WriteFile(std::string("X/") + c.name, c.name);
    disk.SetDosAttributes(std::string("X/") + c.name, c.windows_attributes);
    expected[c.name] = c.bits;
  }
  std::map<std::string, std::uint8_t> shown;
  for (const auto& [name, match] : Matches(PathOf("X/*.ANS"))) shown[name] = match.attributes;
  EXPECT_EQ(shown, expected);
}

TEST_F(Win32ListingTest, OneFileHasOneIdentityByEveryName) {
  disk.MakeDirectory("Long Directory");
  disk.MakeDirectory("OTHER");
  disk.WriteFile("Long Directory/LOGO.ANS", "logo");
  disk.WriteFile("Long Directory/LOGO.ASC", "logo");
  // A hard link is a second name for the same file, so the identity must agree although directory
  // and name differ.
  ASSERT_TRUE(CreateHardLinkW(std::filesystem::path(disk / "OTHER/LINK.ANS").c_str(),
                              std::filesystem::path(disk / "Long Directory/LOGO.ANS").c_str(),
                              nullptr));
  std::wstring long_directory = std::filesystem::path(PathOf("Long Directory")).wstring();
  wchar_t short_directory[MAX_PATH];
  ASSERT_GT(GetShortPathNameW(long_directory.c_str(), short_directory, MAX_PATH), 0u);
  // Without a short name for the directory, the short spelling below would only repeat the long
  // one, so the test stops here.
  ASSERT_NE(std::wstring(short_directory), long_directory) << "the host gives short names";

  std::map<std::string, Match> matches = Matches(PathOf("Long Directory/LOGO.*"));
  ASSERT_EQ(matches.size(), 2u);
  const std::string logo = matches["LOGO.ANS"].identity;
  EXPECT_FALSE(logo.empty());
  EXPECT_NE(matches["LOGO.ASC"].identity, logo) << "another file with the same bytes";
  EXPECT_NE(matches["LOGO.ASC"].identity, "");

  struct Case {
    std::string pattern;
    std::string name;
  } spellings[] = {
      {PathOf("long directory/logo.ans"), "LOGO.ANS"},
      {PathOf("Long Directory/./OTHER/../LOGO.ANS"), "LOGO.ANS"},
      {std::filesystem::path(short_directory).string() + "\\LOGO.ANS", "LOGO.ANS"},
      {PathOf("OTHER/LINK.ANS"), "LINK.ANS"},
  };
  // The name shown is that of the entry the file was found by, so the link gives LINK.ANS with the
  // identity of LOGO.ANS.
  for (const Case& c : spellings) {
    std::map<std::string, Match> one = Matches(c.pattern);
    ASSERT_EQ(one.size(), 1u) << c.pattern;
    EXPECT_EQ(one.begin()->first, c.name) << c.pattern;
    EXPECT_EQ(one.begin()->second.identity, logo) << c.pattern;
  }
}

}  // namespace
}  // namespace kestrion::testing
