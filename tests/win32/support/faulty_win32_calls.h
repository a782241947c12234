// A table of Windows calls for the tests of the Windows back end: every call is
// counted and logged ("CreateFileW C:\x\KESTRN.CFG = #1A4", "WriteFile #1A4"),
// and the call planned fails with the Windows error planned, as a failing disk
// or a file that someone else holds would make it fail.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "system/win32/win32_calls.h"

namespace kestrion::testing {

struct Win32Fault {
  std::size_t nth_call = 0;  // from 1; 0 fails nothing
  DWORD error = 0;
  // When set, runs just before the planned call, which then does not fail: a
  // change made by someone else at that moment.
  void (*before_call)() = nullptr;
  // A second call that fails with the same error, from 1; 0 fails no other.
  std::size_t and_nth_call = 0;
};

// Puts the counting table in force while it lives; one at a time.
class FaultyWin32Calls {
 public:
  explicit FaultyWin32Calls(Win32Fault fault = {});
  ~FaultyWin32Calls();
  FaultyWin32Calls(const FaultyWin32Calls&) = delete;
  FaultyWin32Calls& operator=(const FaultyWin32Calls&) = delete;

  const std::vector<std::string>& Log() const;

 private:
  ScopedWin32Calls scope_;
};

// Whether the logged call is one that Windows can fail at all (Sleep, for one,
// cannot).
bool CanFail(const std::string& logged_call);

// How a handle appears in the log: "#" and its value in hexadecimal.
std::string LoggedHandle(HANDLE handle);

}  // namespace kestrion::testing
