// Listings served from what the back end read before, and read again whenever
// the directory may have changed since.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/faulty_syscalls.h"
#include "support/posix_test_services.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

using testing::FaultySyscalls;
using testing::MakeTestServices;
using testing::ScratchDirectory;

std::vector<std::string> List(DosServices& dos, std::string_view pattern) {
  std::vector<std::string> names;
  FindArea area;
  for (DosStatus status = dos.FindFirst(pattern, area); !status.failed;
       status = dos.FindNext(area)) {
    names.push_back(area.found_name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The listing, and how many directories it read to make it.
struct CountedListing {
  std::vector<std::string> names;
  long directory_reads = 0;
};

CountedListing ListCounted(DosServices& dos, std::string_view pattern) {
  FaultySyscalls counting;
  CountedListing listing{List(dos, pattern), 0};
  listing.directory_reads = std::count_if(
      counting.Log().begin(), counting.Log().end(),
      [](const std::string& call) { return call.starts_with("opendir"); });
  return listing;
}

using Names = std::vector<std::string>;

TEST(PosixKnownNames, ADirectoryUnchangedSinceItWasReadIsNotReadAgain) {
  ScratchDirectory dir;
  for (std::string name : {"1.ANS", "1.ASC", "2.ANS", "NOW.ANS"}) dir.WriteFile(name, name);
  std::unique_ptr<DosServices> dos = MakeTestServices({"KESTRION_DRIVE_X=" + dir.path()});
  ASSERT_EQ(List(*dos, "X:\\1.*"), (Names{"1.ANS", "1.ASC"}));

  CountedListing next = ListCounted(*dos, "X:\\2.*");
  EXPECT_EQ(next.names, Names{"2.ANS"});
  EXPECT_EQ(next.directory_reads, 0);
  CountedListing one = ListCounted(*dos, "X:\\now.ans");
  EXPECT_EQ(one.names, Names{"NOW.ANS"});
  EXPECT_EQ(one.directory_reads, 0);

  // The back end's own deletion is no change it has to read again for.
  ASSERT_FALSE(dos->Delete("X:\\1.ANS").failed);
  CountedListing after = ListCounted(*dos, "X:\\1.*");
  EXPECT_EQ(after.names, Names{"1.ASC"});
  EXPECT_EQ(after.directory_reads, 0);

  // Nor is its own setting aside, nor the removal of what it set aside.
  std::string aside;
  ASSERT_FALSE(dos->SetAside("X:\\NOW.ANS", aside).failed);
  CountedListing set_aside = ListCounted(*dos, "X:\\*.*");
  EXPECT_EQ(set_aside.names, (Names{"1.ASC", "2.ANS"}));
  EXPECT_EQ(set_aside.directory_reads, 0);
  FaultySyscalls counting;
  ASSERT_FALSE(dos->RemoveSetAside("X:\\").failed);
  EXPECT_EQ(std::count_if(counting.Log().begin(), counting.Log().end(),
                          [](const std::string& call) { return call.starts_with("opendir"); }),
            0);
  EXPECT_FALSE(std::filesystem::exists(aside));
}

TEST(PosixKnownNames, ChangesMadeElsewhereSinceTheReadAreSeen) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDirectory&)> change;
    const char* pattern;
    Names expected;
  };
  const Case cases[] = {
      {"a file created", [](const ScratchDirectory& d) { d.WriteFile("SUB/1.TXT", "new"); },
       "X:\\SUB\\1.*", {"1.ANS", "1.ASC", "1.TXT"}},
      {"a file deleted", [](const ScratchDirectory& d) { unlink((d / "SUB/1.ASC").c_str()); },
       "X:\\SUB\\1.*", {"1.ANS"}},
      {"a twin in another case", [](const ScratchDirectory& d) { d.WriteFile("SUB/1.ans", "twin"); },
       "X:\\SUB\\1.ANS", {"1.ANS", "1.ANS"}},
      {"a file renamed",
       [](const ScratchDirectory& d) { rename((d / "SUB/1.ASC").c_str(), (d / "SUB/3.ASC").c_str()); },
       "X:\\SUB\\3.*", {"3.ASC"}},
      {"a file renamed in from another directory",
       [](const ScratchDirectory& d) {
         d.WriteFile("ELSEWHERE.TXT", "in");
         rename((d / "ELSEWHERE.TXT").c_str(), (d / "SUB/1.TXT").c_str());
       },
       "X:\\SUB\\1.*", {"1.ANS", "1.ASC", "1.TXT"}},
      {"a file renamed out to another directory",
       [](const ScratchDirectory& d) { rename((d / "SUB/1.ASC").c_str(), (d / "1.ASC").c_str()); },
       "X:\\SUB\\1.*", {"1.ANS"}},
      {"the directory swapped with another",
       [](const ScratchDirectory& d) {
         d.MakeDirectory("OTHER");
         d.WriteFile("OTHER/1.OTH", "other");
         ASSERT_EQ(renameat2(AT_FDCWD, (d / "SUB").c_str(), AT_FDCWD, (d / "OTHER").c_str(),
                             RENAME_EXCHANGE),
                   0);
       },
       "X:\\SUB\\1.*", {"1.OTH"}},
      {"the directory replaced at its path",
       [](const ScratchDirectory& d) {
         rename((d / "SUB").c_str(), (d / "OLD").c_str());
         d.MakeDirectory("SUB");
         d.WriteFile("SUB/1.NEW", "new");
       },
       "X:\\SUB\\1.*", {"1.NEW"}},
      {"a directory on the way replaced",
       [](const ScratchDirectory& d) {
         rename(d.path().c_str(), (d.path() + ".old").c_str());
         d.MakeDirectory(".");
         d.MakeDirectory("SUB");
         d.WriteFile("SUB/1.ANS", "new");
       },
       "X:\\SUB\\1.*", {"1.ANS"}},
      {"a directory on the way swapped for one holding other names",
       [](const ScratchDirectory& d) {
         rename(d.path().c_str(), (d.path() + ".old").c_str());
         d.MakeDirectory(".");
         d.MakeDirectory("SUB");
         d.WriteFile("SUB/1.OTH", "other");
       },
       "X:\\SUB\\1.*", {"1.OTH"}},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    dir.MakeDirectory("SUB");
    dir.WriteFile("SUB/1.ANS", "one");
    dir.WriteFile("SUB/1.ASC", "one");
    std::unique_ptr<DosServices> dos = MakeTestServices({"KESTRION_DRIVE_X=" + dir.path()});
    ASSERT_EQ(List(*dos, "X:\\SUB\\*.*"), (Names{"1.ANS", "1.ASC"})) << c.what;
    // Only a directory the back end watches is listed from what it kept.
    if (ListCounted(*dos, "X:\\SUB\\*.*").directory_reads != 0) {
      GTEST_SKIP() << "this file system is not one whose changes a watch sees";
    }
    c.change(dir);
    EXPECT_EQ(List(*dos, c.pattern), c.expected) << c.what;
    std::filesystem::remove_all(dir.path() + ".old");
  }
}

}  // namespace
}  // namespace kestrion
