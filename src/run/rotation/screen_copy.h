// One copy of a screen file through the command interpreter, and the failed
// copy: error 75 when the interpreter does not end with status 0, or when no
// file stands under the target's name after it. A copy that did not happen
// would be taken for an installed screen.
#pragma once

#include <string>
#include <string_view>

#include "errors/raised_error.h"
#include "run/run_state.h"

namespace kestrion {

// What a failed copy raises.
inline constexpr ErrorNumber kFailedCopyNumber = error_number::kPathAccessError;

// One copy of the set: the command, and the file it must leave behind.
struct CopyStep {
  std::string command;
  std::string target;
};

// Runs the copy's command through the interpreter and raises the failed copy's
// number unless the copy happened.
void CopyScreenFile(RunState& run, const CopyStep& copy, std::string_view interpreter);

}  // namespace kestrion
