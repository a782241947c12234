// The texts of the refusals that a plan finds from the sizes and the listings
// alone, and writes out only when it refuses: the whole diagnostic of each.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run/program.h"
#include "shared/console_texts.h"
#include "support/disk_snapshot.h"
#include "support/example_disks.h"
#include "support/simulated_dos.h"
#include "system/interpreter_syntax.h"

namespace kestrion {
namespace {

using testing::GeneralMessage;
using testing::kBanner;

TEST(PlanRefusalTexts, GiveTheWholeCommandOrPathRefused) {
  const std::string kLong = std::string(100, 'L');
  // "copy C:\SETS\2.ANS C:\" and ".ANS > nul" take 32 bytes of the 124.
  const std::string kOnePast = std::string(93, 'L');
  struct Case {
    std::string label;
    std::function<void(SimulatedDos&)> setup;
    std::string diagnostic;
    std::string number_text = " 5";
  } cases[] = {
      {"a command longer than COMMAND.COM takes",
       [&](SimulatedDos& dos) {
         dos.SetInterpreterSyntax(kCommandComSyntax);
         dos.AddFile("C:\\KESTRN.CFG", "C:\\" + kLong + "\r\nC:\\SETS\\\r\n2\r\n");
       },
       "kestrn: checking the installation: \"copy C:\\SETS\\2.ANS C:\\" + kLong +
           ".ANS > nul\": longer than the 124 bytes the interpreter takes (error 5)\n"},
      {"a command one byte longer than COMMAND.COM takes",
       [&](SimulatedDos& dos) {
         dos.SetInterpreterSyntax(kCommandComSyntax);
         dos.AddFile("C:\\KESTRN.CFG", "C:\\" + kOnePast + "\r\nC:\\SETS\\\r\n2\r\n");
       },
       "kestrn: checking the installation: \"copy C:\\SETS\\2.ANS C:\\" + kOnePast +
           ".ANS > nul\": longer than the 124 bytes the interpreter takes (error 5)\n"},
      {"a hidden file where a copy lands",
       [](SimulatedDos& dos) { dos.AddFile("C:\\X\\LOGO.ASC", "hidden", dos_attribute::kHidden); },
       "kestrn: checking the installation: C:\\X\\LOGO.ASC: there already as a hidden or system "
       "file or a link, which the copy cannot replace (error 75)\n", " 75"},
      {"a hidden file where a copy lands, the target written in lower case",
       [](SimulatedDos& dos) {
         dos.AddFile("C:\\X\\LOGO.ASC", "hidden", dos_attribute::kHidden);
         dos.AddFile("C:\\KESTRN.CFG", "c:\\x\\logo\r\nC:\\SETS\\\r\n2\r\n");
       },
       "kestrn: checking the installation: c:\\x\\logo.ASC: there already as a hidden or system "
       "file or a link, which the copy cannot replace (error 75)\n", " 75"},
  };
  for (const Case& c : cases) {
    SimulatedDos dos;
    dos.InstallCommandInterpreter();
    dos.SetCommandTail("KESTRN.CFG");
    AddWorkedExampleDisk(dos, "C:\\X\\LOGO");
    c.setup(dos);
    DiskSnapshot before = SnapshotDisk(dos);
    EXPECT_EQ(RunKestrion(dos), 1) << c.label;
    EXPECT_EQ(dos.ConsoleOutput(), kBanner + GeneralMessage(c.number_text)) << c.label;
    EXPECT_EQ(dos.DiagnosticOutput(), c.diagnostic) << c.label;
    EXPECT_EQ(DescribeDifference(before, SnapshotDisk(dos)), "") << c.label;
    EXPECT_TRUE(dos.Executions().empty()) << c.label;
  }
}

// A command of just the bytes COMMAND.COM takes is run.
TEST(PlanRefusalTexts, ACommandOfTheLongestSizeRuns) {
  const std::string base = "C:\\" + std::string(92, 'L');
  SimulatedDos dos;
  dos.InstallCommandInterpreter();
  dos.SetCommandTail("KESTRN.CFG");
  AddWorkedExampleDisk(dos, "C:\\X\\LOGO");
  dos.SetInterpreterSyntax(kCommandComSyntax);
  dos.AddFile("C:\\KESTRN.CFG", base + "\r\nC:\\SETS\\\r\n2\r\n");
  EXPECT_EQ(RunKestrion(dos), 0);
  EXPECT_EQ(dos.DiagnosticOutput(), "");
  EXPECT_EQ(dos.FileBytes(base + ".ANS"), "2 ans");
}

// COMMAND.COM reads "/" as a switch: every separator of a command is its own,
// whichever each line and name was written with.
TEST(PlanCommands, GiveCommandComItsOwnSeparator) {
  SimulatedDos dos;
  dos.InstallCommandInterpreter();
  dos.SetCommandTail("KESTRN.CFG");
  AddWorkedExampleDisk(dos, "C:\\X\\LOGO");
  dos.SetInterpreterSyntax(kCommandComSyntax);
  dos.AddFile("C:\\KESTRN.CFG", "C:/X\\LOGO\r\nC:/SETS\r\n2\r\n");
  EXPECT_EQ(RunKestrion(dos), 0) << dos.DiagnosticOutput();
  std::vector<std::string> tails;
  for (const ExecutedCommand& executed : dos.Executions()) tails.push_back(executed.tail);
  EXPECT_EQ(tails, (std::vector<std::string>{
                       "/C copy C:\\SETS\\2.ANS C:\\X\\LOGO.ANS > nul",
                       "/C copy C:\\SETS\\2.ASC C:\\X\\LOGO.ASC > nul",
                       "/C copy C:\\SETS\\2 C:\\X\\LOGO > nul"}));
}

}  // namespace
}  // namespace kestrion
