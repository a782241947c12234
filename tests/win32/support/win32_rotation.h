// One whole rotation of kestrn in this process through the Windows back end,
// on a board in a real directory, with the table of Windows calls failing the
// call that the fault names; the console and the diagnostics are caught in
// files of their own.
#pragma once

#include <string>
#include <vector>

#include "programs/program_runner.h"
#include "support/faulty_win32_calls.h"

namespace kestrion::testing {

// Two screen sets of which the first is to be installed over the old screen.
struct Win32Board {
  Win32Board();

  std::string OldConfig() const;
  std::string NewConfig() const;
  // The file's bytes, or "(none)".
  std::string Contents(const std::string& relative) const;
  bool SetsIntact() const;

  ScratchDirectory disk;
};

struct Win32Run {
  int exit_code = -1;
  std::string console;
  std::string errors;
  // Every Windows call the run made, as the table records it.
  std::vector<std::string> log;
  // The run's standard output and standard error as the log shows them, to
  // tell their writes apart.
  std::string console_handle;
  std::string errors_handle;
};

Win32Run RunRotation(const Win32Board& board, Win32Fault fault);

}  // namespace kestrion::testing
