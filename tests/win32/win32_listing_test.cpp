// Listings by the DOS matching rules, on each file's short name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/win32_fixture.h"
#include "system/short_names.h"

namespace kestrion::testing {
namespace {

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
    if (end) *end = status.code;
    return names;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Win32ListingTest, OrdinaryFilesMatchingTheTemplateInCapitals) {
  disk.MakeDirectory("SETS/2.DIR");
  for (const char* name : {"2.ANS", "20.ANS", "2.ASC", "2.BAK", "2", "2.SYS", "12.ANS", "2A.ANS",
                           "2.txt", "2.ansi", "2 copy.ans", ".2.ANS"}) {
    disk.WriteFile(std::string("SETS/") + name, name);
  }
  disk.SetDosAttributes("SETS/2.BAK", FILE_ATTRIBUTE_HIDDEN);
  disk.SetDosAttributes("SETS/2.SYS", FILE_ATTRIBUTE_SYSTEM);

  DosErrorCode end = 0;
  EXPECT_EQ(Sorted(Listing(PathOf("SETS/2.*"), &end)),
            (std::vector<std::string>{"2", "2.ANS", "2.ASC", "2.TXT"}));
  EXPECT_EQ(end, 0x12);
  EXPECT_EQ(Sorted(Listing(PathOf("sets/2.a?s"))), (std::vector<std::string>{"2.ANS"}));
  EXPECT_EQ(Listing(PathOf("SETS/2")), std::vector<std::string>{"2"});
  EXPECT_EQ(Sorted(Listing(PathOf("SETS/") + "????????.AS?")),
            (std::vector<std::string>{"2.ASC"}));
}

TEST_F(Win32ListingTest, EmptyListingsAndTheirCodes) {
  disk.MakeDirectory("EMPTY");
  disk.WriteFile("FILE", "x");
  struct Case {
    std::string pattern;
    DosErrorCode end;
  } cases[] = {
      {PathOf("EMPTY/*.*"), 0x12},
      {PathOf("EMPTY/"), 0x12},
      {PathOf("NODIR/*.*"), 0x03},
      {PathOf("NO*/*.*"), 0x03},
      {PathOf("FILE/*.*"), 0x03},
  };
  for (const Case& c : cases) {
    DosErrorCode end = 0;
    EXPECT_EQ(Listing(c.pattern, &end), std::vector<std::string>{}) << c.pattern;
    EXPECT_EQ(end, c.end) << c.pattern;
  }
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

TEST_F(Win32ListingTest, TheListingIsTakenAtItsStart) {
  disk.MakeDirectory("X");
  for (const char* name : {"LOGO.A", "LOGO.B", "LOGO.C"}) disk.WriteFile(std::string("X/") + name, "");
  FindArea area;
  ASSERT_FALSE(dos->FindFirst(PathOf("X/LOGO.*"), area).failed);
  std::vector<std::string> names = {area.found_name};
  // The file just given goes, another one goes, a new one comes: only those
  // still there from the start are given.
  EXPECT_FALSE(dos->Delete(PathOf("X/" + area.found_name)).failed);
  std::string other = area.found_name == "LOGO.A" ? "LOGO.B" : "LOGO.A";
  EXPECT_FALSE(dos->Delete(PathOf("X/" + other)).failed);
  disk.WriteFile("X/LOGO.D", "");
  while (!dos->FindNext(area).failed) names.push_back(area.found_name);
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(std::count(names.begin(), names.end(), other), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "LOGO.D"), 0);
  EXPECT_EQ(area.found_name, "");
}

}  // namespace
}  // namespace kestrion::testing
