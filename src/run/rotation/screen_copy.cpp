#include "run/rotation/screen_copy.h"

#include <cstdint>
#include <optional>
#include <string>

#include "run/rotation/file_operations.h"
#include "run/rotation/interpreter_call.h"
#include "run/rotation/rotation_places.h"
#include "run/run_diagnostics.h"

namespace kestrion {
namespace {

// How the interpreter ended: by its exit code whole where the host has one
// wider than a byte, else by its return code.
std::string DescribeEnding(RunState& run, std::string_view interpreter_path, std::uint16_t code) {
  std::string interpreter = DescribeName(run.dos, interpreter_path);
#ifndef KESTRION_DOS_RUNTIME
  if (std::optional<std::uint32_t> exit_code = run.dos.GetChildExitCode()) {
    return "the interpreter " + interpreter + " ended with status " + std::to_string(*exit_code);
  }
#endif
  if ((code >> 8) == 0) {
    return "the interpreter " + interpreter + " ended with status " + std::to_string(code);
  }
  return "the interpreter " + interpreter + " was stopped (signal " + std::to_string(code & 0xFF) +
         ")";
}

}  // namespace

void CopyScreenFile(RunState& run, const CopyStep& copy, std::string_view interpreter,
                    std::string& tail) {
  constexpr ProgramPlace kPlace = rotation_place::kCheckCopy;
  run.step = "running the interpreter";
  RunCommand(run, interpreter, copy.command, tail);
  run.step = "copying";
  if (std::uint16_t code = run.dos.GetChildReturnCode(); code != 0) {
    RaiseError(kFailedCopyNumber, kPlace,
               "\"" + std::string(copy.command) + "\": " + DescribeEnding(run, interpreter, code));
  }
  if (!FileExists(run, copy.target, kPlace, rotation_place::kOpenCopyTarget)) {
    RaiseError(kFailedCopyNumber, kPlace,
               "\"" + std::string(copy.command) + "\": no " + DescribeName(run.dos, copy.target) +
                   " after the command");
  }
}

}  // namespace kestrion
