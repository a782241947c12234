// The int 21h back end, built for the host, on a fake DOS disk that keeps
// attributes: whole runs of the program as KESTRN.EXE makes them, and what a
// sysop's hidden, system or read-only configuration is after its rewrite, how
// a rewrite's new file under the turned name is made, committed and put back,
// and every failing call of a run leaving the configuration whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dos_seam/fake_int21.h"
#include "run/program.h"
#include "shared/console_texts.h"
#include "system/dos/int21_dos_services.h"

namespace kestrion::seam {
namespace {

using kestrion::testing::GeneralMessage;
using kestrion::testing::kBanner;
using kestrion::testing::kCompletedText;
using kestrion::testing::kMissingLine;
using kestrion::testing::kMovingLine;
using kestrion::testing::kUpdatingLine;

const std::string kOldConfig = "C:\\NOW\r\nC:\\SETS\r\n1\r\n";
const std::string kNewConfig = "C:\\NOW\r\nC:\\SETS\\\r\n2\r\n";
// What a killed run left after set 2: the next run installs 2 and wraps to 1.
const std::string kLeftConfig = kNewConfig;

const std::string kCompleted1 = kBanner + kMovingLine + kUpdatingLine + kCompletedText + "1\r\n";
const std::string kCompleted2 = kBanner + kMovingLine + kUpdatingLine + kCompletedText + "2\r\n";
// Error 75 is reported by the general handler, whose exit code is 1.
const std::string kFailedRewrite75 = kBanner + kMovingLine + kUpdatingLine + GeneralMessage(" 75");

void LayBoard(FakeDos& dos) {
  dos.MakeFile("C:\\COMMAND.COM", "MZ");
  dos.MakeDirectory("C:\\SETS");
  dos.MakeFile("C:\\SETS\\1.ANS", "one ans");
  dos.MakeFile("C:\\SETS\\1.ASC", "one asc");
  dos.MakeFile("C:\\SETS\\2.ANS", "two ans");
  dos.MakeFile("C:\\NOW.ANS", "old ans");
  dos.MakeFile("C:\\NOW.ASC", "old asc");
  dos.SetCommandTail(" C:\\KESTRN.CFG");
  dos.SetEnvironment({"PATH=C:\\", "COMSPEC=C:\\COMMAND.COM"});
}

// The listing of the board with the given line for the configuration, the
// installed screen and the file under the configuration's turned name.
std::string BoardListing(const std::string& config_line, const std::string& installed,
                         const std::string& turned = "") {
  return "C:\\COMMAND.COM 20 \"MZ\"\n" + config_line + installed +
         "C:\\SETS <DIR>\n"
         "C:\\SETS\\1.ANS 20 \"one ans\"\n"
         "C:\\SETS\\1.ASC 20 \"one asc\"\n"
         "C:\\SETS\\2.ANS 20 \"two ans\"\n" +
         turned;
}

const std::string kOldScreen = "C:\\NOW.ANS 20 \"old ans\"\nC:\\NOW.ASC 20 \"old asc\"\n";
const std::string kScreen1 = "C:\\NOW.ANS 20 \"one ans\"\nC:\\NOW.ASC 20 \"one asc\"\n";
const std::string kScreen2 = "C:\\NOW.ANS 20 \"two ans\"\n";
const std::string kOldConfigLine = "C:\\KESTRN.CFG %s \"C:\\\\NOW\\r\\nC:\\\\SETS\\r\\n1\\r\\n\"\n";
const std::string kConfigAfterLeftLine =
    "C:\\KESTRN.CFG %s \"C:\\\\NOW\\r\\nC:\\\\SETS\\\\\\r\\n1\\r\\n\"\n";
const std::string kWholeTurnedLine =
    "C:\\XRFGEA.PST %s \"C:\\\\NOW\\r\\nC:\\\\SETS\\\\\\r\\n2\\r\\n\"\n";
const std::string kNewConfigLine =
    "C:\\KESTRN.CFG %s \"C:\\\\NOW\\r\\nC:\\\\SETS\\\\\\r\\n2\\r\\n\"\n";

std::string Line(const std::string& form, const std::string& attributes) {
  std::string line = form;
  line.replace(line.find("%s"), 2, attributes);
  return line;
}

int RunOnce(FakeDos& dos) {
  int code = 0;
  {
    Int21DosServices services;
    code = RunKestrion(
        services,
        {.slash_options = true, .paragraphs_needed = ParagraphsToRun(), .plan_columns = 79});
  }
  EXPECT_EQ(dos.Misuses(), std::vector<std::string>{});
  return code;
}

std::string CallLog(const std::vector<FakeCall>& calls, std::size_t from) {
  std::string log;
  for (std::size_t i = from; i < calls.size(); ++i) {
    log += calls[i].function + " " + calls[i].what + "\n";
  }
  return log;
}

struct AttributeCase {
  const char* name;
  std::uint8_t attributes;
  int exit_code;
  const std::string* console;
  std::string listing;
};

TEST(Int21Seam, RewrittenConfigurationKeepsItsAttributes) {
  const AttributeCase cases[] = {
      {"ordinary", kArchive, 0, &kCompleted1, BoardListing(Line(kNewConfigLine, "20"), kScreen1)},
      {"hidden", kHidden, 0, &kCompleted1, BoardListing(Line(kNewConfigLine, "02"), kScreen1)},
      {"system", kSystem, 0, &kCompleted1, BoardListing(Line(kNewConfigLine, "04"), kScreen1)},
      {"hidden and system", kHidden | kSystem, 0, &kCompleted1,
       BoardListing(Line(kNewConfigLine, "06"), kScreen1)},
      {"hidden, system, archive", kHidden | kSystem | kArchive, 0, &kCompleted1,
       BoardListing(Line(kNewConfigLine, "26"), kScreen1)},
      // A read-only configuration is refused at the rewrite, and stays as it was.
      {"read-only", kReadOnly | kArchive, 1, &kFailedRewrite75,
       BoardListing(Line(kOldConfigLine, "21"), kScreen1)},
      {"read-only and hidden", kReadOnly | kHidden, 1, &kFailedRewrite75,
       BoardListing(Line(kOldConfigLine, "03"), kScreen1)},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDos dos;
    LayBoard(dos);
    dos.MakeFile("C:\\KESTRN.CFG", kOldConfig, c.attributes);
    EXPECT_EQ(RunOnce(dos), c.exit_code);
    EXPECT_EQ(dos.Console(), *c.console);
    EXPECT_EQ(dos.Listing(), c.listing);
  }
}

// The rewrite of a hidden system configuration: the new file made hidden and
// system under the turned name where none is, written, closed, and only then
// the old one deleted, the new one renamed into its place and given the old
// one's attributes.
TEST(Int21Seam, RewriteMakesTheTurnedFileAndCommitsIt) {
  FakeDos dos;
  LayBoard(dos);
  dos.MakeFile("C:\\KESTRN.CFG", kOldConfig, kHidden | kSystem);
  EXPECT_EQ(RunOnce(dos), 0);
  const std::vector<FakeCall>& calls = dos.Calls();
  std::size_t rewrite = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].function == "43" && calls[i].what == "C:\\KESTRN.CFG get") rewrite = i;
  }
  EXPECT_EQ(CallLog(calls, rewrite),
            "43 C:\\KESTRN.CFG get\n"
            "43 C:\\XRFGEA.PST get\n"
            "5B C:\\XRFGEA.PST 06\n"
            "40 #5\n40 #5\n40 #5\n40 #5\n40 #5\n40 #5\n"
            "3E #5\n"
            "41 C:\\KESTRN.CFG\n"
            "56 C:\\XRFGEA.PST C:\\KESTRN.CFG\n"
            "43 C:\\KESTRN.CFG set 06\n");
  EXPECT_EQ(dos.Listing(), BoardListing(Line(kNewConfigLine, "06"), kScreen1));
}

// Each copy is COMMAND.COM's, with the tail as DOS keeps it: its length, the
// command and the CR that ends it.
TEST(Int21Seam, CopyTailsEndInTheirCarriageReturn) {
  FakeDos dos;
  LayBoard(dos);
  dos.MakeFile("C:\\KESTRN.CFG", kOldConfig);
  EXPECT_EQ(RunOnce(dos), 0);
  EXPECT_EQ(dos.Tails(), (std::vector<std::string>{
                             "\x26/C copy C:\\SETS\\1.ANS C:\\NOW.ANS > nul\r",
                             "\x26/C copy C:\\SETS\\1.ASC C:\\NOW.ASC > nul\r",
                         }));
}

// Setting the installed screen aside names each installed file as its listing
// gave it, with no search of its own: the file's attributes, its rename to a
// hidden name and the attribute that hides it; then the first copy.
TEST(Int21Seam, SettingAsideNamesEachListedFile) {
  FakeDos dos;
  LayBoard(dos);
  dos.MakeFile("C:\\KESTRN.CFG", kOldConfig);
  EXPECT_EQ(RunOnce(dos), 0);
  const std::vector<FakeCall>& calls = dos.Calls();
  auto first = std::find_if(calls.begin(), calls.end(), [](const FakeCall& call) {
    return call.function == "43" && call.what == "C:\\NOW.ANS get";
  });
  ASSERT_NE(first, calls.begin());
  auto copy = std::find_if(first, calls.end(),
                           [](const FakeCall& call) { return call.function == "4B"; });
  ASSERT_NE(copy, calls.end());
  EXPECT_EQ(CallLog(std::vector<FakeCall>(first - 1, copy + 1), 0),
            "4F \n"  // the end of the listing of the installed files
            "43 C:\\NOW.ANS get\n"
            "56 C:\\NOW.ANS C:\\~KS00000.OLD\n"
            "43 C:\\~KS00000.OLD set 22\n"
            "43 C:\\NOW.ASC get\n"
            "56 C:\\NOW.ASC C:\\~KS00001.OLD\n"
            "43 C:\\~KS00001.OLD set 22\n"
            "4B C:\\COMMAND.COM\n");
}

// Three files to set aside, two in a directory and one in the root.
void MakeFilesToSetAside(FakeDos& dos) {
  dos.MakeDirectory("C:\\NOW");
  dos.MakeFile("C:\\NOW\\A.ANS", "a");
  dos.MakeFile("C:\\B.ANS", "b");
  dos.MakeFile("C:\\NOW\\C.ANS", "c");
}

// A file set aside by its path alone: the hidden name goes beside it, after
// the directory however the path writes it; a path that DOS would take for no
// file is refused before any call, and a missing file by its attributes.
TEST(Int21Seam, SetAsidePutsTheHiddenNameAfterThePathsDirectory) {
  struct Case {
    std::string path;
    std::uint16_t code;  // 0: set aside
    std::string aside;
    std::string calls;
  };
  const Case cases[] = {
      {"C:\\NOW\\A.ANS", 0, "C:\\NOW\\~KS00000.OLD",
       "43 C:\\NOW\\A.ANS get\n56 C:\\NOW\\A.ANS C:\\NOW\\~KS00000.OLD\n"
       "43 C:\\NOW\\~KS00000.OLD set 22\n"},
      {"C:B.ANS", 0, "C:~KS00001.OLD",
       "43 C:B.ANS get\n56 C:B.ANS C:~KS00001.OLD\n43 C:~KS00001.OLD set 22\n"},
      {"c:/now/c.ans", 0, "c:/now/~KS00002.OLD",
       "43 c:/now/c.ans get\n56 c:/now/c.ans c:/now/~KS00002.OLD\n"
       "43 c:/now/~KS00002.OLD set 22\n"},
      {std::string("C:\\NOW\\D\0.ANS", 13), 0x03, "", ""},
      {"C:\\NOW\\" + std::string(121, 'E'), 0x03, "", ""},
      {"C:\\NOW\\MISSING.ANS", 0x02, "", "43 C:\\NOW\\MISSING.ANS get\n"},
  };
  FakeDos dos;
  MakeFilesToSetAside(dos);
  Int21DosServices services;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::size_t from = dos.Calls().size();
    std::string aside;
    DosStatus status = services.SetAside(c.path, aside);
    EXPECT_EQ(status.failed ? status.code : 0, c.code);
    EXPECT_EQ(aside, c.aside);
    EXPECT_EQ(CallLog(dos.Calls(), from), c.calls);
  }
  EXPECT_EQ(dos.Misuses(), std::vector<std::string>{});
}

// A text given for the hidden name again holds that name alone, whether it
// held a longer or a shorter one before.
TEST(Int21Seam, SetAsideWritesTheHiddenNameOverTheLastOne) {
  FakeDos dos;
  MakeFilesToSetAside(dos);
  Int21DosServices services;
  std::string aside = "C:\\A\\MUCH\\LONGER\\NAME.OLD";
  EXPECT_FALSE(services.SetAside("C:\\NOW\\A.ANS", aside).failed);
  EXPECT_EQ(aside, "C:\\NOW\\~KS00000.OLD");
  EXPECT_FALSE(services.SetAside("C:\\B.ANS", aside).failed);
  EXPECT_EQ(aside, "C:\\~KS00001.OLD");
  EXPECT_FALSE(services.SetAside("C:\\NOW\\C.ANS", aside).failed);
  EXPECT_EQ(aside, "C:\\NOW\\~KS00002.OLD");
  EXPECT_EQ(dos.Misuses(), std::vector<std::string>{});
}

// What EXEC cannot be given is refused before any call: a tail longer than a
// PSP holds or with a CR of its own, a program name with a NUL, one longer
// than DOS takes.
TEST(Int21Seam, ExecuteRefusesWhatExecCannotTake) {
  struct Case {
    std::string program;
    std::string tail;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"C:\\COMMAND.COM", std::string(128, 'x'), 0x01},
      {"C:\\COMMAND.COM", "/C copy A\rB", 0x01},
      {std::string("C:\\COMMAND.COM\0X", 17), "/C", 0x01},
      {"C:\\" + std::string(125, 'C'), "/C", 0x03},
  };
  FakeDos dos;
  dos.MakeFile("C:\\COMMAND.COM", "MZ");
  Int21DosServices services;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.size());
    std::size_t from = dos.Calls().size();
    DosStatus status = services.Execute(c.program, c.tail);
    EXPECT_TRUE(status.failed);
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(CallLog(dos.Calls(), from), "");
  }
  // The longest name that fits is given to EXEC whole.
  std::string longest = "C:\\" + std::string(124, 'C');
  std::size_t from = dos.Calls().size();
  services.Execute(longest, "/C");
  EXPECT_EQ(CallLog(dos.Calls(), from), "4B " + longest + "\n");
  EXPECT_EQ(dos.Misuses(), std::vector<std::string>{});
}

struct LeftCase {
  const char* name;
  bool config_there;
  std::string left_bytes;
  std::uint8_t left_attributes;
  int exit_code;
  std::string console;
  std::string listing;
};

TEST(Int21Seam, TurnedFileLeftByAKilledRun) {
  const std::string cut = "C:\\NOW\r\nC:\\SETS\\\r\n2";
  const std::string cut_line = "C:\\XRFGEA.PST %s \"C:\\\\NOW\\r\\nC:\\\\SETS\\\\\\r\\n2\"\n";
  const std::string whole_line =
      "C:\\XRFGEA.PST %s \"C:\\\\NOW\\r\\nC:\\\\SETS\\\\\\r\\n2\\r\\n\"\n";
  const std::string plain_line = "C:\\XRFGEA.PST %s \"sysop's\"\n";
  const LeftCase cases[] = {
      // Killed between the delete and the rename: the new file is put in
      // place before the configuration is read, shown as any new file, and the
      // run goes on from it.
      {"whole, no configuration", false, kLeftConfig, kHidden | kSystem | kArchive, 0, kCompleted2,
       BoardListing("C:\\KESTRN.CFG 20 \"C:\\\\NOW\\r\\nC:\\\\SETS\\\\\\r\\n1\\r\\n\"\n",
                    kScreen2)},
      {"cut short, no configuration", false, cut, kHidden | kSystem | kArchive, 2,
       kBanner + kMissingLine, BoardListing("", kOldScreen, Line(cut_line, "26"))},
      {"not hidden, no configuration", false, kLeftConfig, kSystem | kArchive, 2,
       kBanner + kMissingLine, BoardListing("", kOldScreen, Line(whole_line, "24"))},
      {"read-only, no configuration", false, kLeftConfig, kReadOnly | kHidden | kSystem, 2,
       kBanner + kMissingLine, BoardListing("", kOldScreen, Line(whole_line, "07"))},
      // Killed before the delete: the rewrite removes it first.
      {"beside the configuration", true, cut, kHidden | kSystem | kArchive, 0, kCompleted1,
       BoardListing(Line(kNewConfigLine, "20"), kScreen1)},
      // A sysop's file of that name is kept, and the rewrite refused.
      {"a sysop's beside the configuration", true, "sysop's", kArchive, 1, kFailedRewrite75,
       BoardListing(Line(kOldConfigLine, "20"), kScreen1, Line(plain_line, "20"))},
      {"a sysop's read-only one", true, "sysop's", kReadOnly | kHidden | kSystem, 1,
       kFailedRewrite75,
       BoardListing(Line(kOldConfigLine, "20"), kScreen1, Line(plain_line, "07"))},
  };
  for (const LeftCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDos dos;
    LayBoard(dos);
    if (c.config_there) dos.MakeFile("C:\\KESTRN.CFG", kOldConfig);
    dos.MakeFile("C:\\XRFGEA.PST", c.left_bytes, c.left_attributes);
    EXPECT_EQ(RunOnce(dos), c.exit_code);
    EXPECT_EQ(dos.Console(), c.console);
    EXPECT_EQ(dos.Listing(), c.listing);
  }
}

// The listing without the hidden set-aside files of the installed screen.
std::string WithoutSetAside(const std::string& listing) {
  std::string kept;
  for (std::size_t start = 0; start < listing.size();) {
    std::size_t end = listing.find('\n', start) + 1;
    std::string line = listing.substr(start, end - start);
    if (line.rfind("C:\\~KS", 0) != 0 || line.find(".OLD 22 ") == std::string::npos) kept += line;
    start = end;
  }
  return kept;
}

// What a run left, against what a failed run may leave: the configuration
// old with its attributes, the screen sets untouched, the installed screen the
// old one or the new one; when the rename that ends the rewrite failed, the
// whole new configuration under the turned name, for the next run; when only
// the attributes of the renamed file could not be set, the new configuration
// with the turned file's own. A run that completes may leave the hidden
// set-aside files that it could not delete. After any of them a run without
// faults rotates on, and removes what was left.
std::vector<std::string> CheckFailedRun(FakeDos& dos, int code, const FakeCall& failed) {
  std::vector<std::string> problems;
  const std::string listing = dos.Listing();
  const std::string console = dos.Console();
  const std::string old_config = Line(kOldConfigLine, "06");
  bool renamed_into_place =
      failed.function == "56" && failed.what == "C:\\XRFGEA.PST C:\\KESTRN.CFG (failed)";
  bool shown_as_before = failed.function == "43" && failed.what == "C:\\KESTRN.CFG set 06 (failed)";
  std::string expected;
  std::string expected_next;
  if (code == 0) {
    expected = BoardListing(Line(kNewConfigLine, "06"), kScreen1);
    expected_next = BoardListing(Line(kConfigAfterLeftLine, "06"), kScreen2);
    if (console != kCompleted1) problems.push_back("completed, but the console is " + console);
  } else if (renamed_into_place) {
    expected = BoardListing("", kScreen1, Line(kWholeTurnedLine, "26"));
    expected_next = BoardListing(Line(kConfigAfterLeftLine, "20"), kScreen2);
  } else if (shown_as_before) {
    expected = BoardListing(Line(kNewConfigLine, "26"), kScreen1);
    expected_next = BoardListing(Line(kConfigAfterLeftLine, "26"), kScreen2);
  } else {
    // The installed screen is put back, unless the copies were all made.
    expected = listing == BoardListing(old_config, kScreen1) ? listing
                                                             : BoardListing(old_config, kOldScreen);
    expected_next = BoardListing(Line(kNewConfigLine, "06"), kScreen1);
  }
  if (code != 0 && (console.rfind(kBanner, 0) != 0 || console.size() < 18 ||
                    console.substr(console.size() - 18) != "Process aborted.\r\n")) {
    problems.push_back("failed with " + std::to_string(code) + ", but the console is " + console);
  }
  if ((code == 0 ? WithoutSetAside(listing) : listing) != expected) {
    problems.push_back("exit code " + std::to_string(code) + ", and the disk is\n" + listing);
  }
  dos.FailCall(0, 0);
  int next = RunOnce(dos);
  if (next != 0 || dos.Listing() != expected_next) {
    problems.push_back("the next run exited " + std::to_string(next) + " and left\n" +
                       dos.Listing());
  }
  return problems;
}

// Every call of a rotation that DOS can fail, failed in turn with each code.
TEST(Int21Seam, EveryFailingCallLeavesTheConfigurationWhole) {
  unsigned calls = 0;
  {
    FakeDos dos;
    LayBoard(dos);
    dos.MakeFile("C:\\KESTRN.CFG", kOldConfig, kHidden | kSystem);
    ASSERT_EQ(RunOnce(dos), 0);
    calls = dos.CallsMade();
  }
  ASSERT_GT(calls, 50u);
  // Access denied, a write fault, a general failure, a disk full as 5Bh's
  // own failure would be.
  for (std::uint16_t error : {0x05, 0x1D, 0x1F, 0x27}) {
    for (unsigned n = 1; n <= calls; ++n) {
      FakeDos dos;
      LayBoard(dos);
      dos.MakeFile("C:\\KESTRN.CFG", kOldConfig, kHidden | kSystem);
      dos.FailCall(n, error);
      int code = RunOnce(dos);
      FakeCall failed = dos.Calls().at(n - 1);
      SCOPED_TRACE("call " + std::to_string(n) + " (" + failed.function + " " + failed.what +
                   ") failed with " + std::to_string(error));
      EXPECT_EQ(CheckFailedRun(dos, code, failed), std::vector<std::string>{});
    }
  }
}

// The number of the first call of a clean run on the board that is the one named.
unsigned NumberOfCall(const std::string& named) {
  FakeDos dos;
  LayBoard(dos);
  dos.MakeFile("C:\\KESTRN.CFG", kOldConfig);
  RunOnce(dos);
  for (std::size_t i = 0; i < dos.Calls().size(); ++i) {
    if (dos.Calls()[i].function + " " + dos.Calls()[i].what == named) return i + 1;
  }
  ADD_FAILURE() << "no call " << named;
  return 0;
}

struct CriticalCase {
  const char* call;
  std::uint8_t critical_code;
  int exit_code;
  std::string console;
  std::string listing;
};

// A critical error answered "fail" is reported as the error its code maps to,
// never as DOS's own failure code, and leaves what a failed call leaves.
TEST(Int21Seam, CriticalErrorsAreReportedByTheirCode) {
  const std::string old_config = Line(kOldConfigLine, "20");
  const CriticalCase cases[] = {
      // A write-protected disk at the first change: nothing changed.
      {"56 C:\\NOW.ANS C:\\~KS00000.OLD", 0, 1, kBanner + GeneralMessage(" 70"),
       BoardListing(old_config, kOldScreen)},
      // ... at the rewrite: the configuration as it was, the new screen in place.
      {"5B C:\\XRFGEA.PST 06", 0, 1, kBanner + kMovingLine + kUpdatingLine + GeneralMessage(" 70"),
       BoardListing(old_config, kScreen1)},
      // A drive not ready as the set is listed; as the configuration is opened
      // (or first read) it is missing, as any configuration that cannot be opened.
      {"4E C:\\SETS\\1.* 00", 2, 1, kBanner + GeneralMessage(" 71"),
       BoardListing(old_config, kOldScreen)},
      {"3D C:\\KESTRN.CFG", 2, 2, kBanner + kMissingLine, BoardListing(old_config, kOldScreen)},
      {"3F #5", 2, 2, kBanner + kMissingLine, BoardListing(old_config, kOldScreen)},
  };
  for (const CriticalCase& c : cases) {
    SCOPED_TRACE(c.call);
    unsigned number = NumberOfCall(c.call);
    FakeDos dos;
    LayBoard(dos);
    dos.MakeFile("C:\\KESTRN.CFG", kOldConfig);
    dos.FailCallCritically(number, c.critical_code);
    EXPECT_EQ(RunOnce(dos), c.exit_code);
    EXPECT_EQ(dos.Console(), c.console);
    EXPECT_EQ(dos.Listing(), c.listing);
  }
}

}  // namespace
}  // namespace kestrion::seam
