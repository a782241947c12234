// The configuration's replacement at the end of a whole run, with the Windows
// call that matters failing: the new file is flushed before it takes the old
// one's name, and the old file gets its name back when the new one cannot
// take it. Either way the sysop finds the old configuration whole under its
// name, nothing beside it, and the reason in the diagnostic.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/console_texts.h"
#include "support/faulty_win32_calls.h"
#include "support/win32_rotation.h"

namespace kestrion::testing {
namespace {

// The index in the log of the first call that begins so, from start on.
std::optional<std::size_t> Find(const std::vector<std::string>& log, const std::string& begins,
                                std::size_t start = 0) {
  for (std::size_t i = start; i < log.size(); ++i) {
    if (log[i].starts_with(begins)) return i;
  }
  return std::nullopt;
}

// The new configuration's hidden file, as its creation is logged:
// "CreateFileW PATH = #HANDLE".
struct NewFile {
  std::size_t created = 0;
  std::string path;
  std::string handle;
};

std::optional<NewFile> NewConfigurationFile(const Win32Board& board,
                                            const std::vector<std::string>& log) {
  std::string prefix = "CreateFileW " + board.disk.path() + "\\.kestrn-";
  for (std::size_t i = 0; i < log.size(); ++i) {
    std::size_t equals = log[i].find(".tmp = #");
    if (!log[i].starts_with(prefix) || equals == std::string::npos) continue;
    return NewFile{i, log[i].substr(12, equals + 4 - 12), log[i].substr(equals + 7)};
  }
  return std::nullopt;
}

// The configuration held open by another program (a node reading it, a backup)
// while a run works, so that a host that cannot replace an open file (Wine)
// takes its two steps.
class HeldOpen {
 public:
  explicit HeldOpen(const Win32Board& board)
      : handle_(CreateFileW(std::filesystem::path(board.disk.path() + "\\KESTRN.CFG").c_str(),
                            GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

 private:
  HANDLE handle_;
};

std::string Listed(const Win32Board& board) {
  std::string listed;
  for (const std::string& name : board.disk.List()) listed += name + " ";
  return listed;
}

// The console of a run whose rewrite of the configuration fails.
std::string ConsoleEndingWith(std::string_view number_text) {
  return kBanner + kMovingLine + kUpdatingLine + GeneralMessage(number_text);
}

TEST(Win32ReplacementFaults, TheNewConfigurationIsFlushedBeforeItTakesTheName) {
  Win32Board clean_board;
  Win32Run clean = RunRotation(clean_board, {});
  ASSERT_EQ(clean.exit_code, 0) << clean.errors;
  std::optional<NewFile> made = NewConfigurationFile(clean_board, clean.log);
  ASSERT_TRUE(made) << "no new configuration file was made";
  // Its flush comes before anything that could give it the configuration's name.
  std::optional<std::size_t> flush =
      Find(clean.log, "FlushFileBuffers " + made->handle, made->created);
  std::optional<std::size_t> by_handle =
      Find(clean.log, "SetFileInformationByHandle " + made->handle, made->created);
  std::optional<std::size_t> by_name = Find(clean.log, "MoveFileExW " + made->path, made->created);
  ASSERT_TRUE(flush) << "the new configuration is never flushed";
  ASSERT_TRUE(by_handle && by_name);
  EXPECT_LT(*flush, *by_handle);
  EXPECT_LT(*flush, *by_name);

  Win32Board board;
  Win32Run run = RunRotation(board, {*flush + 1, ERROR_WRITE_FAULT});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.console, ConsoleEndingWith(" 72"));
  EXPECT_EQ(run.errors, "kestrn: rewriting the configuration: " + board.disk.path() +
                            "\\KESTRN.CFG: Write fault (error 72)\r\n");
  EXPECT_EQ(board.Contents("KESTRN.CFG"), board.OldConfig());
  EXPECT_EQ(Listed(board), ".kestrn-KESTRN.CFG.lock KESTRN.CFG NOW.ANS NOW.ASC SETS ");
  EXPECT_TRUE(board.SetsIntact());
}

TEST(Win32ReplacementFaults, TheOldConfigurationGetsItsNameBackWhenTheNewOneCannotTakeIt) {
  Win32Board clean_board;
  Win32Run clean;
  {
    HeldOpen reader(clean_board);
    clean = RunRotation(clean_board, {});
  }
  ASSERT_EQ(clean.exit_code, 0) << clean.errors;
  std::optional<NewFile> made = NewConfigurationFile(clean_board, clean.log);
  ASSERT_TRUE(made);
  // Wine keeps the open configuration's name, so the old file is put aside
  // first and the new one then takes the name: the last rename of the new file.
  std::string config = clean_board.disk.path() + "\\KESTRN.CFG";
  std::optional<std::size_t> aside = Find(clean.log, "MoveFileExW " + config + " ", made->created);
  ASSERT_TRUE(aside) << "the old configuration was not put aside";
  std::optional<std::size_t> rename = Find(clean.log, "MoveFileExW " + made->path, *aside);
  ASSERT_TRUE(rename);
  ASSERT_EQ(clean.log[*rename], "MoveFileExW " + made->path + " " + config);

  Win32Board board;
  Win32Run run;
  {
    HeldOpen reader(board);
    run = RunRotation(board, {*rename + 1, ERROR_SHARING_VIOLATION});
  }
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.console, ConsoleEndingWith(" 70"));
  EXPECT_EQ(run.errors, "kestrn: rewriting the configuration: " + board.disk.path() +
                            "\\KESTRN.CFG: Sharing violation (error 70)\r\n");
  EXPECT_EQ(board.Contents("KESTRN.CFG"), board.OldConfig());
  EXPECT_EQ(Listed(board), ".kestrn-KESTRN.CFG.lock KESTRN.CFG NOW.ANS NOW.ASC SETS ");
  EXPECT_TRUE(board.SetsIntact());
  // Right after the failed rename, the old file is moved back from where it was put aside.
  std::string run_config = board.disk.path() + "\\KESTRN.CFG";
  std::string put_aside = run.log[*aside];
  ASSERT_TRUE(put_aside.starts_with("MoveFileExW " + run_config + " ")) << put_aside;
  std::string aside_path = put_aside.substr(("MoveFileExW " + run_config + " ").size());
  ASSERT_GT(run.log.size(), *rename + 1);
  EXPECT_EQ(run.log[*rename + 1], "MoveFileExW " + aside_path + " " + run_config);
}

}  // namespace
}  // namespace kestrion::testing
