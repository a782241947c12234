// The one table that turns Windows error codes into what a DOS service would
// have reported: a DOS error code, and for device failures the code of the
// critical-error call-out as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "system/dos_services.h"

namespace kestrion {

struct WindowsFailure {
  DosErrorCode code = 0;
  bool critical = false;           // the critical-error call-out "ran"
  std::uint8_t critical_code = 0;  // its code when it did
};

// A code from GetLastError.
WindowsFailure MapWindowsError(unsigned long windows_error);

// The system's own words for a code from GetLastError, as one line. A text
// with a place for an insert (%1, "Bad EXE format for %1") gets the insert
// word there, a few words that name what the call was about.
std::string WindowsErrorWords(unsigned long windows_error,
                              std::string_view insert_word = "the file");

// Every insert of a message text (%1 to %99, with a printf format between two
// "!" or without) replaced by the word.
std::string WithInsertsFilled(std::string_view message, std::string_view word);

// Failures that mean the disk is full: a write reports fewer bytes instead.
bool IsDiskFull(unsigned long windows_error);

}  // namespace kestrion
