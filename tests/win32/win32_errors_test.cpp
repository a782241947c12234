// The table from Windows error codes to what DOS would have reported.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "system/win32/win32_errors.h"

namespace kestrion {
namespace {

TEST(MapWindowsError, DosCodesAndCriticalErrors) {
  struct Row {
    unsigned long windows;
    DosErrorCode dos;
    bool critical;
    std::uint8_t critical_code;
  } rows[] = {
      // DOS's own codes keep their meaning.
      {ERROR_FILE_NOT_FOUND, 0x02, false, 0},
      {ERROR_PATH_NOT_FOUND, 0x03, false, 0},
      {ERROR_TOO_MANY_OPEN_FILES, 0x04, false, 0},
      {ERROR_ACCESS_DENIED, 0x05, false, 0},
      {ERROR_INVALID_HANDLE, 0x06, false, 0},
      {ERROR_NOT_ENOUGH_MEMORY, 0x08, false, 0},
      {ERROR_INVALID_DRIVE, 0x0F, false, 0},
      {ERROR_NO_MORE_FILES, 0x12, false, 0},
      {ERROR_SHARING_VIOLATION, 0x20, false, 0},
      {ERROR_LOCK_VIOLATION, 0x21, false, 0},
      {ERROR_HANDLE_DISK_FULL, 0x27, false, 0},
      {ERROR_FILE_EXISTS, 0x50, false, 0},
      // Device failures come through the critical-error call-out.
      {ERROR_WRITE_PROTECT, 0x13, true, 0},
      {ERROR_BAD_UNIT, 0x14, true, 1},
      {ERROR_NOT_READY, 0x15, true, 2},
      {ERROR_CRC, 0x17, true, 4},
      {ERROR_GEN_FAILURE, 0x1F, true, 12},
      {ERROR_NO_MEDIA_IN_DRIVE, 0x15, true, 2},
      // Windows' own codes.
      {ERROR_OUTOFMEMORY, 0x08, false, 0},
      {ERROR_INVALID_NAME, 0x03, false, 0},
      {ERROR_DIRECTORY, 0x03, false, 0},
      {ERROR_FILENAME_EXCED_RANGE, 0x03, false, 0},
      {ERROR_DISK_FULL, 0x27, false, 0},
      {ERROR_ALREADY_EXISTS, 0x05, false, 0},
      {ERROR_BAD_EXE_FORMAT, 0x0B, false, 0},
      {ERROR_COMMITMENT_LIMIT, 0x08, false, 0},
      // Anything else is a general failure of the device.
      {ERROR_BROKEN_PIPE, 0x1F, true, 12},
      {ERROR_IO_DEVICE, 0x1F, true, 12},
      {0, 0x1F, true, 12},
  };
  for (const Row& row : rows) {
    WindowsFailure failure = MapWindowsError(row.windows);
    EXPECT_EQ(failure.code, row.dos) << row.windows;
    EXPECT_EQ(failure.critical, row.critical) << row.windows;
    EXPECT_EQ(failure.critical_code, row.critical_code) << row.windows;
  }
}

TEST(WindowsErrorWords, InsertsAreFilled) {
  struct Case {
    std::string message;
    std::string filled;
  } cases[] = {
      {"Bad EXE format for %1.", "Bad EXE format for the file."},
      {"%1 is not a valid Win32 application.", "the file is not a valid Win32 application."},
      {"%12 and %2!s! and %3!d", "the file and the file and the file!d"},
      {"100% sure, %0 stays, 50%", "100% sure, %0 stays, 50%"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithInsertsFilled(c.message, "the file"), c.filled);

  // The system's own texts with an insert: none keeps its place holder.
  for (unsigned long code : {ERROR_BAD_EXE_FORMAT, ERROR_INVALID_EXE_SIGNATURE,
                             ERROR_EXE_MARKED_INVALID, ERROR_EXE_MACHINE_TYPE_MISMATCH}) {
    std::string words = WindowsErrorWords(code, "the program");
    EXPECT_EQ(words.find('%'), std::string::npos) << code << ": " << words;
    EXPECT_FALSE(words.ends_with(".")) << words;
  }
  wchar_t text[256] = {};
  if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     ERROR_BAD_EXE_FORMAT, 0, text, 256, nullptr) != 0 &&
      std::wstring(text) == L"Bad EXE format for %1.\r\n") {
    EXPECT_EQ(WindowsErrorWords(ERROR_BAD_EXE_FORMAT, "the program"),
              "Bad EXE format for the program");
  }
  EXPECT_EQ(WindowsErrorWords(ERROR_BAD_EXE_FORMAT), WindowsErrorWords(ERROR_BAD_EXE_FORMAT, "the file"));
}

TEST(MapWindowsError, FullDisks) {
  EXPECT_TRUE(IsDiskFull(ERROR_DISK_FULL));
  EXPECT_TRUE(IsDiskFull(ERROR_HANDLE_DISK_FULL));
  EXPECT_FALSE(IsDiskFull(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(IsDiskFull(ERROR_WRITE_PROTECT));
}

}  // namespace
}  // namespace kestrion
