// What the built kestrn reports when memory runs short under a limit of the
// address space, and what its diagnostics make of a configuration's bytes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "programs/program_runner.h"
#include "shared/console_texts.h"

namespace kestrion::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

std::vector<std::string> Environment(const ScratchDirectory& disk) {
  return {"KESTRION_DRIVE_C=" + disk.path(), std::string("COMSPEC=") + KCOMMAND_PATH};
}

// kestrn under a limit of its address space, in KB, set by the shell that
// then becomes it.
ProgramResult RunLimited(const ScratchDirectory& disk, unsigned long kilobytes,
                         const std::string& argument) {
  return RunProgram({"/bin/sh", "-c", "ulimit -v " + std::to_string(kilobytes) + R"( && exec "$0" "$@")",
                     KESTRN_PATH, argument},
                    Environment(disk), disk.path());
}

// Whether kestrn can run at all under the limit: below some limit the loader
// finds no room for the libraries, or the heap cannot grow by one page, so
// that the C++ runtime has no memory even to report a failure.
bool CanRunUnder(const ScratchDirectory& disk, unsigned long kilobytes) {
  ProgramResult run = RunLimited(disk, kilobytes, "--version");
  EXPECT_EQ(run.err.find("after throwing"), std::string::npos) << kilobytes << " KB: " << run.err;
  return run.exit_code == 0 && run.out == kBanner && run.err.empty();
}

// A limit low enough makes a long configuration line fail for memory at some
// point of the run: whichever point that is, the run ends as the phase says,
// with error 7, never in an abort; with more room it ends as it would without
// a limit. The limits go up in steps from the least that kestrn can run in.
TEST(FailureReports, MemoryShortUnderALimitIsErrorSeven) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "the address sanitizer cannot run under a low limit of the address space";
  }
  ScratchDirectory disk;
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  const std::string config = "C:\\NOW\r\nC:\\SETS\\" + std::string(30000, 'A') + "\r\n1\r\n";
  disk.WriteFile("KESTRN.CFG", config);
  ProgramResult unlimited = RunProgram({KESTRN_PATH, "C:\\KESTRN.CFG"}, Environment(disk),
                                       disk.path());
  ASSERT_EQ(unlimited.exit_code, 1) << unlimited.out << unlimited.err;

  unsigned long least = 1024;
  while (least < 1024 * 1024 && !CanRunUnder(disk, least)) least += 256;
  ASSERT_GT(least, 1024ul) << "kestrn runs even under 1 MB: no limit can be tried below it";
  ASSERT_LT(least, 1024ul * 1024) << "kestrn cannot run under any limit up to 1 GB";

  while (CanRunUnder(disk, least - 16)) least -= 16;  // back from the coarse step

  // Just above the least, the C++ runtime may have found no room at start for
  // its reserve of exceptions (about 70 KB), and then no failure can be thrown
  // at all; from 128 KB above it, it has had room.
  const std::string kSevenOut = kBanner + GeneralMessage(" 7");
  std::size_t sevens = 0;
  std::size_t as_unlimited_in_a_row = 0;
  for (unsigned long kilobytes = least + 128; as_unlimited_in_a_row < 16; kilobytes += 16) {
    ProgramResult run = RunLimited(disk, kilobytes, "C:\\KESTRN.CFG");
    std::string at = std::to_string(kilobytes) + " KB: exit " + std::to_string(run.exit_code) +
                     ", out \"" + run.out + "\", err \"" + run.err.substr(0, 200) + "\"";
    ASSERT_NE(run.exit_code, 134) << at;
    ASSERT_EQ(run.err.find("terminate called"), std::string::npos) << at;
    if (run.out == unlimited.out && run.exit_code == unlimited.exit_code) {
      EXPECT_EQ(run.err, unlimited.err) << at;
      ++as_unlimited_in_a_row;
      continue;
    }
    as_unlimited_in_a_row = 0;
    // One diagnostic line: the step that ran short, and nothing of the line.
    static const std::regex kDiagnostic("kestrn: [a-z ]+: out of memory \\(error 7\\)\n");
    EXPECT_TRUE(std::regex_match(run.err, kDiagnostic)) << at;
    if (run.exit_code == 2) {
      EXPECT_EQ(run.out, kBanner + kMissingLine) << at;
      continue;
    }
    ASSERT_EQ(run.exit_code, 1) << at;
    EXPECT_EQ(run.out, kSevenOut) << at;
    ++sevens;
  }
  EXPECT_GT(sevens, 0u) << "no limit made the run fail for memory after the configuration was open";
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), config);
}

// A configuration saved as UTF-16: its NUL bytes and its byte order mark reach
// the diagnostic in hex, never as they are.
TEST(FailureReports, AUtf16ConfigurationShowsItsBytesInHex) {
  ScratchDirectory disk;
  disk.MakeDirectory("SETS");
  disk.WriteFile("SETS/1.ANS", "one");
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("C:\\NOW\r\nC:\\SETS\r\n1\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  disk.WriteFile("KESTRN.CFG", utf16);
  ProgramResult run = RunProgram({KESTRN_PATH, "C:\\KESTRN.CFG"}, Environment(disk), disk.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, kBanner + GeneralMessage(" 64"));
  EXPECT_EQ(run.err,
            "kestrn: listing the screen set: the number line "
            "\"\\x00C\\x00:\\x00\\\\x00S\\x00E\\x00T\\x00S\\x00\" holds one of * ? \\ / : "
            "(error 64)\n");
  EXPECT_EQ(run.err.find('\0'), std::string::npos);
  EXPECT_EQ(disk.ReadFile("KESTRN.CFG"), utf16);
}

}  // namespace
}  // namespace kestrion::testing
