// Listing, deleting and running through DOS, by the short-name matching rules.
#pragma once

#include <string_view>

#include "run_state.h"
#include "text/text.h"

namespace kestrion {

// Begins the run's listing of the ordinary files matching the pattern and gives
// the first bare name; every failure of the search gives the empty text.
Text FindFirstName(RunState& run, std::string_view pattern);
// The next bare name of the listing, or the empty text once it is over.
Text FindNextName(RunState& run);
// Deletes every ordinary file matching the pattern, in directory order.
void DeleteMatchingFiles(RunState& run, std::string_view pattern);
// Runs the command through the interpreter named by COMSPEC and waits for it.
void RunCommand(RunState& run, std::string_view command);

// The text from a bare name's dot to its end; empty without a dot.
std::string_view ExtensionOf(std::string_view bare_name);

}  // namespace kestrion
