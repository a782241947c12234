// Running a command through the interpreter that COMSPEC names.
#pragma once

#include <string_view>

#include "run/run_state.h"
#include "run/text/text.h"

namespace kestrion {

// The interpreter COMSPEC names: its first entry, leading blanks skipped; 5
// when there is none.
std::string InterpreterPath(RunState& run, ProgramPlace place);
// Runs the command through the interpreter (InterpreterPath's, taken once for
// all the copies of a run) with the tail "/C " + command, built in tail (kept
// from one copy to the next), and waits for it to end.
void RunCommand(RunState& run, std::string_view interpreter, std::string_view command,
                std::string& tail);

}  // namespace kestrion
