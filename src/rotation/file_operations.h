// Listing and deleting through DOS, by the short-name matching rules.
#pragma once

#include <string_view>

#include "run_state.h"
#include "text/text.h"

namespace kestrion {

// Begins the run's listing of the ordinary files matching the pattern and gives
// the first bare name, or the empty text when no file matches; any other failure
// of the search is raised.
Text FindFirstName(RunState& run, std::string_view pattern);
// The next bare name of the listing, or the empty text once it is over; a failure
// other than its end is raised.
Text FindNextName(RunState& run);
// Deletes every ordinary file matching the pattern, in directory order.
void DeleteMatchingFiles(RunState& run, std::string_view pattern);
// What can be opened at the path: nothing (DOS finds no file), a device, or a
// file; any other failure raised.
enum class OpenableEntry { kNone, kDevice, kFile };
OpenableEntry ProbeEntry(RunState& run, std::string_view path, ProgramPlace place);

// Whether a file or device can be opened at the path.
inline bool FileExists(RunState& run, std::string_view path, ProgramPlace place) {
  return ProbeEntry(run, path, place) != OpenableEntry::kNone;
}

// The text from a bare name's dot to its end; empty without a dot.
std::string_view ExtensionOf(std::string_view bare_name);

}  // namespace kestrion
