#include "system/posix/posix_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/posix_test_services.h"

namespace kestrion {
namespace {

using testing::ScratchDirectory;

// The same path with DOS separators.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

ino_t InodeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class HostPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.MakeDirectory("Sub");
    dir.MakeDirectory("Sub/Deeper");
    dir.WriteFile("Sub/Deeper/file.txt", "x");
    dir.WriteFile("Data.Cfg", "cfg");
  }

  HostPathResolver Resolver(std::vector<std::string> extra = {}) const {
    std::vector<std::string> environment = {"KESTRION_DRIVE_X=" + dir.path()};
    environment.insert(environment.end(), extra.begin(), extra.end());
    return HostPathResolver(environment, "/dev/test-terminal");
  }

  ScratchDirectory dir;
};

TEST_F(HostPathsTest, ComponentsMatchWhateverTheirCase) {
  HostPathResolver resolver = Resolver();
  for (std::string written : {"SUB/DEEPER/FILE.TXT", "sub\\deeper\\file.txt",
                              "Sub/deeper\\FiLe.TxT", "SUB\\\\DEEPER//FILE.TXT"}) {
    HostPathResult result = resolver.Resolve(Backslashed(dir.path()) + "\\" + written);
    ASSERT_TRUE(result.ok()) << written;
    EXPECT_EQ(result.host.kind, HostEntryKind::kExisting) << written;
    EXPECT_EQ(result.host.path, dir / "Sub/Deeper/file.txt") << written;
    EXPECT_EQ(result.host.name, "file.txt") << written;
  }
}

TEST_F(HostPathsTest, ExactMatchComesFirst) {
  dir.WriteFile("data.cfg", "other");
  dir.WriteFile("DATA.CFG", "third");
  HostPathResolver resolver = Resolver();
  EXPECT_EQ(resolver.Resolve("X:\\data.cfg").host.name, "data.cfg");
  EXPECT_EQ(resolver.Resolve("X:\\DATA.CFG").host.name, "DATA.CFG");
  EXPECT_EQ(resolver.Resolve("X:\\Data.Cfg").host.name, "Data.Cfg");
}

TEST_F(HostPathsTest, MissingLastComponentKeepsItsWrittenCase) {
  HostPathResult result = Resolver().Resolve("x:\\SUB\\New File.Text");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.host.kind, HostEntryKind::kMissing);
  EXPECT_EQ(result.host.name, "New File.Text");
  EXPECT_EQ(result.host.path, dir / "Sub/New File.Text");
  EXPECT_EQ(result.host.directory, dir / "Sub");
}

TEST_F(HostPathsTest, DriveLetterNamesTheMappedDirectory) {
  HostPathResolver resolver = Resolver();
  for (std::string written :
       {"X:\\Sub\\Deeper\\file.txt", "x:/sub/deeper/FILE.TXT", "X:SUB\\DEEPER\\FILE.TXT"}) {
    HostPathResult result = resolver.Resolve(written);
    ASSERT_TRUE(result.ok()) << written;
    EXPECT_EQ(result.host.path, dir / "Sub/Deeper/file.txt") << written;
  }
  HostPathResult root = resolver.ResolveDirectory("X:");
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(root.host.path, dir.path());
}

TEST_F(HostPathsTest, DriveWithoutDirectoryIsInvalid) {
  HostPathResolver resolver =
      Resolver({"KESTRION_DRIVE_E=", "kestrion_drive_y=/", "KESTRION_DRIVE_Z"});
  for (std::string written : {"Y:\\A", "y:a", "E:\\A", "Z:\\", "C:"}) {
    EXPECT_EQ(resolver.Resolve(written).error, dos_code::kInvalidDrive) << written;
    EXPECT_EQ(resolver.ResolveDirectory(written.substr(0, 2)).error, dos_code::kInvalidDrive);
  }
}

TEST_F(HostPathsTest, FirstEntryOfADriveCounts) {
  ScratchDirectory other;
  HostPathResolver resolver = Resolver({"KESTRION_DRIVE_X=" + other.path()});
  EXPECT_EQ(resolver.Resolve("X:\\Data.Cfg").host.kind, HostEntryKind::kExisting);
}

TEST_F(HostPathsTest, MissingDirectoryOnTheWayIsPathNotFound) {
  dir.WriteFile("plain", "");
  HostPathResolver resolver = Resolver({"KESTRION_DRIVE_M=" + dir.path() + "/gone"});
  EXPECT_EQ(resolver.Resolve("X:\\NOPE\\FILE.TXT").error, dos_code::kPathNotFound);
  EXPECT_EQ(resolver.Resolve("X:\\SUB\\NOPE\\FILE.TXT").error, dos_code::kPathNotFound);
  EXPECT_EQ(resolver.Resolve("X:\\PLAIN\\FILE.TXT").error, dos_code::kPathNotFound);
  EXPECT_EQ(resolver.Resolve("M:\\FILE.TXT").error, dos_code::kPathNotFound);
  EXPECT_EQ(resolver.ResolveDirectory("M:").error, dos_code::kPathNotFound);
  EXPECT_EQ(resolver.ResolveDirectory("X:\\NOPE\\").error, dos_code::kPathNotFound);
  // Missing file in an existing directory is no failure of the resolution.
  EXPECT_EQ(resolver.Resolve("X:\\SUB\\NOPE").host.kind, HostEntryKind::kMissing);
}

TEST_F(HostPathsTest, LeadingSeparatorStartsAtTheHostRoot) {
  HostPathResult result = Resolver().Resolve(Backslashed(dir.path()) + "\\DATA.CFG");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.host.path, dir / "Data.Cfg");
}

TEST_F(HostPathsTest, NoDriveStartsAtTheCurrentDirectory) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  HostPathResult file = Resolver().Resolve("data.cfg");
  HostPathResult nested = Resolver().Resolve("sub\\DEEPER\\File.Txt");
  HostPathResult here = Resolver().ResolveDirectory("");
  ASSERT_EQ(chdir(previous), 0);

  ASSERT_TRUE(file.ok());
  ASSERT_TRUE(nested.ok());
  ASSERT_TRUE(here.ok());
  EXPECT_EQ(InodeOf(dir.path() + "/" + file.host.path), InodeOf(dir / "Data.Cfg"));
  EXPECT_EQ(InodeOf(dir.path() + "/" + nested.host.path), InodeOf(dir / "Sub/Deeper/file.txt"));
  EXPECT_EQ(here.host.path, ".");
}

TEST_F(HostPathsTest, DeviceNamesInAnyCaseExtensionAndDirectory) {
  dir.WriteFile("nul.txt", "a real file that the device hides");
  HostPathResolver resolver = Resolver();
  struct Case {
    std::string written;
    std::string device;
  } cases[] = {
      {"X:\\NUL", "/dev/null"},          {"x:nul.txt", "/dev/null"},
      {"X:\\SUB\\Nul.Dat", "/dev/null"}, {"X:\\sub\\deeper\\nul.", "/dev/null"},
      {"X:\\CON", "/dev/test-terminal"}, {"X:\\sub\\con.x", "/dev/test-terminal"},
  };
  for (const Case& c : cases) {
    HostPathResult result = resolver.Resolve(c.written);
    ASSERT_TRUE(result.ok()) << c.written;
    EXPECT_EQ(result.host.kind, HostEntryKind::kDevice) << c.written;
    EXPECT_EQ(result.host.path, c.device) << c.written;
  }
  for (std::string written : {"X:\\NULL.TXT", "X:\\CONFIG.SYS", "X:\\NU", "X:\\xnul"}) {
    EXPECT_NE(resolver.Resolve(written).host.kind, HostEntryKind::kDevice) << written;
  }
  // The directory of a device name must still exist.
  EXPECT_EQ(resolver.Resolve("X:\\GONE\\NUL").error, dos_code::kPathNotFound);
}

TEST_F(HostPathsTest, NulByteNeverReachesTheHost) {
  using namespace std::string_literals;
  EXPECT_EQ(Resolver().Resolve("X:\\Data.Cfg\0.bak"s).error, dos_code::kFileNotFound);
  EXPECT_EQ(Resolver().ResolveDirectory("X:\\Sub\0\\"s).error, dos_code::kPathNotFound);
}

TEST(HostPathHelpers, JoinAndCompare) {
  EXPECT_EQ(JoinHostPath("", "a"), "a");
  EXPECT_EQ(JoinHostPath("/", "a"), "/a");
  EXPECT_EQ(JoinHostPath("/x", "a"), "/x/a");
  EXPECT_EQ(JoinHostPath("/x/", "a"), "/x/a");
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Data.Cfg", "DATA.CFG"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("Data.Cfg", "Data.Cf"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xE4", "\xC4"));  // only ASCII letters fold
}

}  // namespace
}  // namespace kestrion
