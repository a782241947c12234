// The sweep of the Windows back end: a whole rotation on real directories, run
// in this process, once for every Windows call it makes that can fail. A
// failing call must end the run as its phase says, with the console a prefix
// of the clean run's and the handler's message, the configuration old (or new
// only when the run completed), the screen sets untouched, the installed
// screen the old one or the new one whole, nothing left behind, and one
// diagnostic line.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "run/program.h"
#include "shared/console_texts.h"
#include "support/faulty_win32_calls.h"
#include "support/win32_rotation.h"

namespace kestrion::testing {
namespace {

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Every mismatch with what the run must leave, described.
std::vector<std::string> Check(const Win32Board& board, const Win32Run& clean, const Win32Run& run,
                               const std::string& failed_call, bool before_first_deletion) {
  std::vector<std::string> problems;
  auto expect = [&problems](bool holds, const std::string& what) {
    if (!holds) problems.push_back(what);
  };
  std::string config = board.Contents("KESTRN.CFG");
  expect(board.SetsIntact(), "a screen set changed");
  // Set-aside screen files that could not be removed stay hidden once the new
  // screen is whole, and the run says so; the old configuration put aside
  // stays hidden when its own removal failed, for a later run to tidy.
  static const std::regex kSetAsideScreen("\\.kestrn-[0-9a-f]{8}\\.set");
  static const std::regex kSetAsideConfig("\\.kestrn-[0-9a-f]{8}-KESTRN\\.CFG\\.old");
  bool left_screen = run.exit_code == 0 &&
                     run.errors.starts_with("kestrn: warning: removing the set-aside screen: ");
  bool left_config = failed_call.starts_with("DeleteFileW") && failed_call.ends_with(".old");
  std::string listed;
  bool stray = false;
  for (const std::string& name : Sorted(board.disk.List())) {
    listed += name + " ";
    // The run's lock file stays, whether the run went through or not.
    stray = stray || !(name == "KESTRN.CFG" || name == "NOW.ANS" || name == "NOW.ASC" ||
                       name == "SETS" || name == ".kestrn-KESTRN.CFG.lock" || (left_screen && std::regex_match(name, kSetAsideScreen)) ||
                       (left_config && std::regex_match(name, kSetAsideConfig)));
  }
  expect(!stray, "left behind: " + listed);
  std::string screen = board.Contents("NOW.ANS") + "|" + board.Contents("NOW.ASC");
  if (run.exit_code == 0) {
    expect(run.console == clean.console, "console \"" + run.console + "\"");
    expect(config == board.NewConfig(), "configuration \"" + config + "\"");
    static const std::regex kWarning(
        "kestrn: warning: removing the set-aside screen: [^\r\n]+: the old screen's hidden "
        "files stay until a later run removes them\r\n");
    expect(run.errors.empty() || (left_screen && std::regex_match(run.errors, kWarning)),
           "diagnostics \"" + run.errors + "\"");
    expect(screen == "one ans|one asc", "the set is not installed: " + screen);
    return problems;
  }
  std::size_t prefix = run.console.size();
  if (run.exit_code == 2 && run.console.ends_with(kMissingLine)) {
    prefix -= kMissingLine.size();
  } else if (run.exit_code == 1) {
    static const std::regex kGeneral(
        "([\\s\\S]*) -?[0-9]+ has occurred\\.  Please inform Tobrin so that he\r\n"
        "can make corrections to Kestrion\\.  Process aborted\\.\r\n");
    std::smatch match;
    expect(std::regex_match(run.console, match, kGeneral), "no general message: " + run.console);
    if (!match.empty()) prefix = static_cast<std::size_t>(match.length(1));
  } else {
    problems.push_back("exit code " + std::to_string(run.exit_code));
  }
  expect(prefix <= clean.console.size() &&
             clean.console.compare(0, prefix, run.console, 0, prefix) == 0,
         "console is no prefix of the clean one: \"" + run.console + "\"");
  expect(config == board.OldConfig(), "configuration \"" + config + "\" after a failure");
  // Nothing is deleted before the run knows it can install; after that the
  // board shows the old screen or the new one whole.
  if (before_first_deletion) {
    expect(screen == "old ans|old asc",
           "the installed screen changed before the copies: " + screen);
  } else {
    expect(screen == "old ans|old asc" || screen == "one ans|one asc",
           "neither screen whole: " + screen);
  }
  static const std::regex kDiagnostic("kestrn: [^\r\n]+ \\(error [0-9]+[^)\r\n]*\\)\r\n");
  expect(std::regex_match(run.errors, kDiagnostic), "diagnostic \"" + run.errors + "\"");
  expect(run.errors.find("DOS error") == std::string::npos,
         "a code without words: \"" + run.errors + "\"");
  return problems;
}

// Text in memory (its conversions, the words of an error) is no call that a
// disk or another program can make fail; nor is closing a handle that is open.
bool IsOfTheHost(const std::string& call) {
  for (const char* name :
       {"MultiByteToWideChar", "WideCharToMultiByte", "CompareStringOrdinal", "FormatMessageW",
        "GetSecurityDescriptorControl", "CloseHandle", "FindClose"}) {
    if (call.starts_with(name)) return false;
  }
  return CanFail(call);
}

TEST(Win32CallSweep, EveryCallFailingLeavesTheBoardSound) {
  Win32Run clean;
  {
    Win32Board board;
    clean = RunRotation(board, {});
    ASSERT_EQ(clean.exit_code, 0) << clean.console << clean.errors;
    ASSERT_EQ(board.Contents("KESTRN.CFG"), board.NewConfig());
    ASSERT_EQ(board.Contents("NOW.ANS") + board.Contents("NOW.ASC"), "one ansone asc");
  }
  std::size_t first_deletion = clean.log.size();
  for (std::size_t i = 0; i < clean.log.size() && first_deletion == clean.log.size(); ++i) {
    if (clean.log[i].starts_with("DeleteFileW")) first_deletion = i;
  }
  ASSERT_LT(first_deletion, clean.log.size());
  std::size_t runs = 0;
  std::size_t mismatches = 0;
  for (std::size_t k = 1; k <= clean.log.size(); ++k) {
    const std::string& call = clean.log[k - 1];
    // Console output never fails: a lost byte is all a failing write to it can
    // do. A wait that fails would leave the copy running on.
    if (!IsOfTheHost(call) || call == "WriteFile " + clean.console_handle ||
        call == "WriteFile " + clean.errors_handle || call.starts_with("WaitForSingleObject")) {
      continue;
    }
    // A full disk where the call writes, a refusal elsewhere; and a drive that
    // is gone, which DOS would have called a critical error.
    bool writes = call.starts_with("WriteFile") || call.starts_with("FlushFileBuffers");
    for (DWORD error : {writes ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED, ERROR_NOT_READY}) {
      Win32Board board;
      Win32Run run = RunRotation(board, {k, error});
      ++runs;
      for (const std::string& problem : Check(board, clean, run, call, k - 1 <= first_deletion)) {
        if (++mismatches <= 30) {
          ADD_FAILURE() << "call " << k << " (" << call << ") failing with " << error << ": "
                        << problem;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  std::cout << "[ sweep    ] " << clean.log.size() << " calls, " << runs << " runs\n";
}

}  // namespace
}  // namespace kestrion::testing
