// A configuration that a run killed between DOS's delete and rename left under
// its replacement's name alone: the name that replacement has, and what the
// next run does with it, on the simulated DOS.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run/program.h"
#include "shared/console_texts.h"
#include "support/simulated_dos.h"
#include "system/dos_replacement_names.h"

namespace kestrion {
namespace {

using testing::kBanner;

std::optional<std::string> ReplacementName(std::string_view name) {
  char made[13];
  if (!MakeDosReplacementName(name, made)) return std::nullopt;
  return std::string(made);
}

TEST(DosReplacementName, IsTheFilesOwnNameTurned) {
  struct Case {
    std::string name;
    std::optional<std::string> replacement;
  } cases[] = {
      {"KESTRN.CFG", "XRFGEA.PST"},
      {"kestrn.cfg", "XRFGEA.PST"},
      {"NODE1.CFG", "ABQR6.PST"},
      {"NODE6.CFG", "ABQR1.PST"},
      {"LONGNAMEXY.CONF", "YBATANZR.PBA"},  // as DOS cuts it: LONGNAME.CON
      {"A", "N"},
      {"NOEXT.", "ABRKG"},
      {"$$$.!!!", "%%%.###"},
      {"~K(1).@", "}X)6(.-"},
      {"`^&.{_'", "{_'.`^&"},
      {"\x80\x81.\x82", std::nullopt},
      {"\x80N\x81", "\x80" "A\x81"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplacementName(c.name), c.replacement) << c.name;
    // Turned twice, a name is itself again as DOS keeps it: no two share one.
    if (c.replacement) {
      std::optional<std::string> back = ReplacementName(*c.replacement);
      ASSERT_TRUE(back) << c.name;
      EXPECT_EQ(ReplacementName(*back), c.replacement) << c.name;
      EXPECT_NE(*back, *c.replacement) << c.name;
    }
  }
}

constexpr std::uint8_t kOfARun = dos_attribute::kHidden | dos_attribute::kSystem;
const std::string kLeft = "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n";
const std::string kWritten = "C:\\NOW\r\nC:\\SETS\\\r\n2\r\n";

void AddSets(SimulatedDos& dos) {
  dos.InstallCommandInterpreter();
  dos.AddFile("C:\\SETS\\1.ANS", "one");
  dos.AddFile("C:\\SETS\\2.ANS", "two");
}

// The configuration's name without a file, and what a killed run left beside
// it: the next run puts a complete replacement in place and rotates on from it;
// anything else is left as it is, and the configuration is missing.
TEST(ConfigRestore, ACompleteReplacementIsPutInPlaceAndTheRunGoesOn) {
  const std::string kDone1 = kBanner + testing::kMovingLine + testing::kUpdatingLine +
                             testing::kCompletedText + "1\r\n";
  const std::string kMissing = kBanner + testing::kMissingLine;
  struct Case {
    std::string what;
    std::string left;  // the file beside, by its name in C:\BBS
    std::string bytes;
    std::uint8_t attributes;
    std::string tail;
    bool restored;
  } cases[] = {
      {"complete", "XRFGEA.PST", kLeft, kOfARun, "C:\\BBS\\KESTRN.CFG", true},
      {"complete, archive set", "XRFGEA.PST", kLeft, kOfARun | dos_attribute::kArchive,
       "C:\\BBS\\KESTRN.CFG", true},
      {"named without its directory", "XRFGEA.PST", kLeft, kOfARun, "kestrn.cfg", true},
      {"cut after its second line", "XRFGEA.PST", "C:\\NOW\r\nC:\\SETS\\\r\n", kOfARun,
       "C:\\BBS\\KESTRN.CFG", false},
      {"cut inside its third line", "XRFGEA.PST", "C:\\NOW\r\nC:\\SETS\\\r\n1\r", kOfARun,
       "C:\\BBS\\KESTRN.CFG", false},
      {"more after its third line", "XRFGEA.PST", kLeft + "x", kOfARun, "C:\\BBS\\KESTRN.CFG",
       false},
      {"longer than any the run writes", "XRFGEA.PST",
       "C:\\NOW\r\n" + std::string(600, 'S') + "\r\n1\r\n", kOfARun, "C:\\BBS\\KESTRN.CFG",
       false},
      {"not hidden", "XRFGEA.PST", kLeft, dos_attribute::kSystem, "C:\\BBS\\KESTRN.CFG", false},
      {"not system", "XRFGEA.PST", kLeft, dos_attribute::kHidden, "C:\\BBS\\KESTRN.CFG", false},
      {"read-only", "XRFGEA.PST", kLeft, kOfARun | dos_attribute::kReadOnly,
       "C:\\BBS\\KESTRN.CFG", false},
      {"another configuration's", "ABQR6.PST", kLeft, kOfARun, "C:\\BBS\\KESTRN.CFG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedDos dos;
    AddSets(dos);
    dos.AddFile("C:\\BBS\\" + c.left, c.bytes, c.attributes);
    dos.SetCurrentDirectory("C:\\BBS");
    dos.SetCommandTail(c.tail);
    EXPECT_EQ(RunKestrion(dos), c.restored ? 0 : 2);
    EXPECT_EQ(dos.ConsoleOutput(), c.restored ? kDone1 : kMissing);
    EXPECT_EQ(dos.ListDirectory("C:\\BBS"),
              std::vector<std::string>{c.restored ? "KESTRN.CFG" : c.left});
    if (c.restored) {
      EXPECT_EQ(dos.FileBytes("C:\\BBS\\KESTRN.CFG"), kWritten);
      EXPECT_EQ(dos.FileBytes("C:\\NOW.ANS"), "one");
      EXPECT_EQ(dos.Attributes("C:\\BBS\\KESTRN.CFG"), dos_attribute::kArchive);
    } else {
      EXPECT_EQ(dos.FileBytes("C:\\BBS\\" + c.left), c.bytes);
      EXPECT_EQ(dos.Attributes("C:\\BBS\\" + c.left), c.attributes);
      EXPECT_EQ(dos.FileBytes("C:\\NOW.ANS"), std::nullopt);
    }
    EXPECT_EQ(dos.OpenHandleCount(), 0u);
  }
}

// With a file under the configuration's name nothing beside it is touched;
// a failure to put a replacement in place ends the run as a missing
// configuration does, and the replacement stays.
TEST(ConfigRestore, AConfigurationThereKeepsWhatIsBesideIt) {
  SimulatedDos dos;
  AddSets(dos);
  dos.AddFile("C:\\KESTRN.CFG", "C:\\NOW\r\nC:\\SETS\\\r\n2\r\n");
  dos.AddFile("C:\\XRFGEA.PST", kLeft, kOfARun);
  dos.SetCommandTail("C:\\KESTRN.CFG");
  EXPECT_EQ(RunKestrion(dos), 0);
  EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), "C:\\NOW\r\nC:\\SETS\\\r\n1\r\n");
  EXPECT_EQ(dos.FileBytes("C:\\NOW.ANS"), "two");
  EXPECT_EQ(dos.Attributes("C:\\XRFGEA.PST"), kOfARun);

  SimulatedDos failing;
  AddSets(failing);
  failing.AddFile("C:\\XRFGEA.PST", kLeft, kOfARun);
  failing.SetCommandTail("C:\\KESTRN.CFG");
  failing.PlanFault(DosService::kRestoreReplacement, 1, DosFault::Error(0x05));
  EXPECT_EQ(RunKestrion(failing), 2);
  EXPECT_EQ(failing.ConsoleOutput(), kBanner + testing::kMissingLine);
  EXPECT_EQ(failing.Attributes("C:\\XRFGEA.PST"), kOfARun);
  EXPECT_EQ(failing.FileBytes("C:\\KESTRN.CFG"), std::nullopt);
}

// Only looking tells what a run would put in place, and changes nothing.
TEST(ConfigRestore, OnlyLookingChangesNothing) {
  struct Case {
    std::string what;
    std::string bytes;
    bool found;
  } cases[] = {
      {"complete", kLeft, true},
      {"cut short", "C:\\NOW\r\n", false},
  };
  for (const Case& c : cases) {
    SimulatedDos dos;
    dos.AddFile("C:\\BBS\\XRFGEA.PST", c.bytes, kOfARun);
    bool found = !c.found;
    EXPECT_FALSE(dos.RestoreReplacement("C:\\BBS\\KESTRN.CFG", true, found).failed) << c.what;
    EXPECT_EQ(found, c.found) << c.what;
    EXPECT_EQ(dos.ListDirectory("C:\\BBS"), std::vector<std::string>{"XRFGEA.PST"}) << c.what;
    EXPECT_EQ(dos.FileBytes("C:\\BBS\\XRFGEA.PST"), c.bytes) << c.what;
    EXPECT_EQ(dos.Attributes("C:\\BBS\\XRFGEA.PST"), kOfARun) << c.what;
  }
}

}  // namespace
}  // namespace kestrion
