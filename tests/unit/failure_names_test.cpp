// Failures named for what they are: a disk with no room for a new file is a full
// disk, an allocation that fails anywhere is error 7 through the handlers, and
// a diagnostic shows every byte that is no character as \xNN.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "errors/diagnostics.h"
#include "run/program.h"
#include "shared/console_texts.h"
#include "support/example_disks.h"
#include "support/simulated_dos.h"

namespace kestrion {
namespace {

using testing::GeneralMessage;
using testing::kBanner;

const std::string kTypicalConfig = "C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\r\n3\r\n";

void AddTypicalBoard(SimulatedDos& dos) {
  dos.InstallCommandInterpreter();
  dos.SetCommandTail("KESTRN.CFG");
  AddTypicalRunDisk(dos);
  dos.AddFile("C:\\SHOW\\NOW.ANS", "2 ans");
}

TEST(FailureNames, NoRoomForTheNewFileIsAFullDisk) {
  struct Case {
    const char* label;
    DosService service;
    DosFault fault;
    int major_version;
    std::string console;  // after the banner
    std::size_t nth = 1;  // which call of the service fails
  } cases[] = {
      {"the rewrite's new file", DosService::kCreateReplacement, DosFault::Error(0x27, 0x05), 5,
       testing::kMovingLine + testing::kUpdatingLine + GeneralMessage(" 61")},
      {"the rewrite's commit", DosService::kCommitReplacement, DosFault::Error(0x27, 0x05), 5,
       testing::kMovingLine + testing::kUpdatingLine + GeneralMessage(" 61")},
      // DOS 2 has only the service's own code, which says access denied; it
      // rewrites in place, so its open for the rewrite (the fifth) is the call that fails.
      {"on DOS 2", DosService::kOpen, DosFault::Error(0x27, 0x05), 2,
       testing::kMovingLine + testing::kUpdatingLine + GeneralMessage(" 75"), 5},
  };
  for (const Case& c : cases) {
    SimulatedDos dos;
    AddTypicalBoard(dos);
    dos.SetVersion(c.major_version, 0);
    dos.PlanFault(c.service, c.nth, c.fault);
    EXPECT_EQ(RunKestrion(dos), 1) << c.label;
    EXPECT_EQ(dos.ConsoleOutput(), kBanner + c.console) << c.label;
    EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), kTypicalConfig) << c.label;
  }
}

// An allocation of the standard library that fails at any call of the run, as
// the hosts report it, ends in the handler of the phase with 7, never in an
// exception out of the run.
TEST(FailureNames, AnAllocationThatFailsAnywhereIsErrorSeven) {
  SimulatedDos clean;
  AddTypicalBoard(clean);
  ASSERT_EQ(RunKestrion(clean), 0);
  std::size_t calls = clean.CallCount();
  std::size_t general = 0;
  for (bool length_error : {false, true}) {
    for (std::size_t k = 1; k <= calls; ++k) {
      SimulatedDos dos;
      AddTypicalBoard(dos);
      dos.SetCallObserver([k, length_error](SimulatedDos& failing, const DosCall&) {
        if (failing.CallCount() != k) return;
        if (length_error) throw std::length_error("basic_string::_M_create");
        throw std::bad_alloc();
      });
      ExitCode code = -1;
      ASSERT_NO_THROW(code = RunKestrion(dos)) << "call " << k;
      const std::string& console = dos.ConsoleOutput();
      if (code == 0) {
        // Before the configuration is opened no handler is in force.
        EXPECT_TRUE(kBanner.starts_with(console)) << "call " << k << ": " << console;
        EXPECT_EQ(dos.DisplayOutput(), "Error 7 at pgm-ctr: 104") << "call " << k;
      } else if (code == 2) {
        EXPECT_EQ(console, kBanner + testing::kMissingLine) << "call " << k;
        EXPECT_EQ(dos.DisplayOutput(), "") << "call " << k;
      } else {
        ASSERT_EQ(code, 1) << "call " << k << ": " << console;
        EXPECT_TRUE(console.ends_with(GeneralMessage(" 7"))) << "call " << k << ": " << console;
        EXPECT_EQ(dos.DisplayOutput(), "") << "call " << k;
        ++general;
      }
      EXPECT_TRUE(dos.DiagnosticOutput().ends_with(": out of memory (error 7)\n"))
          << "call " << k << ": " << dos.DiagnosticOutput();
      EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), kTypicalConfig) << "call " << k;
    }
  }
  EXPECT_GT(general, calls) << "most calls come after the configuration is open";
}

// Memory that stays short, also for the handler and the report: the run ends
// all the same, with what could still be shown.
TEST(FailureNames, MemoryThatStaysShortStillEndsTheRun) {
  SimulatedDos clean;
  AddTypicalBoard(clean);
  ASSERT_EQ(RunKestrion(clean), 0);
  for (std::size_t k = 1; k <= clean.CallCount(); ++k) {
    SimulatedDos dos;
    AddTypicalBoard(dos);
    dos.SetCallObserver([k](SimulatedDos& failing, const DosCall&) {
      if (failing.CallCount() >= k) throw std::bad_alloc();
    });
    ASSERT_NO_THROW(RunKestrion(dos)) << "call " << k;
    EXPECT_EQ(dos.FileBytes("C:\\KESTRN.CFG"), kTypicalConfig) << "call " << k;
  }
}

// Only a failed allocation becomes 7: anything else thrown goes on its way.
TEST(FailureNames, OtherExceptionsAreNoFailedAllocation) {
  struct Stopped {};
  SimulatedDos dos;
  AddTypicalBoard(dos);
  dos.SetCallObserver([](SimulatedDos& running, const DosCall&) {
    if (running.CallCount() == 3) throw Stopped{};
  });
  EXPECT_THROW(RunKestrion(dos), Stopped);
  EXPECT_EQ(dos.DiagnosticOutput(), "");
}

TEST(ShownDiagnostic, BytesThatAreNoCharacterAreWrittenInHex) {
  struct Case {
    std::string line;
    std::string utf8;       // as a Linux host shows it
    std::string code_page;  // as Windows shows it
  } cases[] = {
      {"kestrn: C:\\SHOW\\NOW.ANS (error 75)", "kestrn: C:\\SHOW\\NOW.ANS (error 75)",
       "kestrn: C:\\SHOW\\NOW.ANS (error 75)"},
      {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
      {"tab\tcr\rlf\nesc\x1b[2Jdel\x7f", "tab\\x09cr\\x0Dlf\\x0Aesc\\x1B[2Jdel\\x7F",
       "tab\\x09cr\\x0Dlf\\x0Aesc\\x1B[2Jdel\\x7F"},
      // Valid UTF-8 stays readable: two, three and four bytes.
      {"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80",
       "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"},
      // A UTF-16 line: its byte order mark and every NUL.
      {std::string("\xFF\xFE" "C\0:\0", 6), "\\xFF\\xFEC\\x00:\\x00", "\xFF\xFE" "C\\x00:\\x00"},
      // Not UTF-8: a lone continuation, a cut sequence, an overlong form, a
      // surrogate, beyond U+10FFFF, and a C1 control (U+009B, a terminal's CSI).
      {"\x80", "\\x80", "\x80"},
      {"\xC3", "\\xC3", "\xC3"},
      {"\xE2\x82", "\\xE2\\x82", "\xE2\x82"},
      {"\xC0\xAF", "\\xC0\\xAF", "\xC0\xAF"},
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF", "\xE0\x80\xAF"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\xED\xA0\x80"},
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\xF4\x90\x80\x80"},
      {"\xC2\x9B" "2J", "\\xC2\\x9B2J", "\xC2\x9B" "2J"},
      // CP437 box drawing from a DOS screen name: no UTF-8, so in hex on Linux.
      {"SET\xC9\xCD.ANS", "SET\\xC9\\xCD.ANS", "SET\xC9\xCD.ANS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownDiagnostic(c.line, HighBytes::kUtf8), c.utf8);
    EXPECT_EQ(ShownDiagnostic(c.line, HighBytes::kCodePage), c.code_page);
  }
}

}  // namespace
}  // namespace kestrion
