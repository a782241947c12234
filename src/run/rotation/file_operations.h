// Listing, setting aside and deleting through DOS, by the short-name matching rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/rotation/text_list.h"
#include "run/run_state.h"
#include "run/text/text.h"

namespace kestrion {

// The installed files set aside, each with the hidden path it was set aside
// under, their texts packed: a 255-file screen fits in DOS's data segment
// beside the copies still to make.
class SetAsideList {
 public:
  // Room for the places of this many files.
  void Reserve(std::size_t files) { texts_.Reserve(2 * files); }
  void Add(std::string_view path, std::string_view aside_path) {
    texts_.Add(path);
    texts_.Add(aside_path);
  }
  std::size_t size() const { return texts_.size() / 2; }
  std::string_view Path(std::size_t i) const { return texts_[2 * i]; }
  std::string_view AsidePath(std::size_t i) const { return texts_[2 * i + 1]; }

 private:
  TextList texts_;
};

// Begins the run's listing of the ordinary files matching the pattern and gives
// the first bare name, or the empty text when no file matches; any other failure
// of the search is raised. The listing's calls are made at call_place. Each name
// given stands in the listing's own area, until its next call.
std::string_view FindFirstName(RunState& run, std::string_view pattern, CallPlace call_place);
// The same for the files the pattern takes by whole names where the host keeps
// long ones (FindFirstNamed), so that a long target base finds what it made.
std::string_view FindFirstWholeName(RunState& run, std::string_view pattern,
                                    CallPlace call_place);
// The next bare name of the listing, or the empty text once it is over; a failure
// other than its end is raised.
std::string_view FindNextName(RunState& run);
// The search of the files to set aside and the paths of each, kept from one
// installed file to the next: a run of 255 files builds no text per file.
struct SetAsideSearch {
  std::string pattern;  // set by the caller before each search
  FindArea area;  // a search of names only
  std::string path;
  std::string aside_path;
};
// Sets aside every ordinary file that search.pattern takes by whole names (as
// FindFirstWholeName lists them), in directory order, and adds each to the
// list as it goes.
void SetAsideMatchingFiles(RunState& run, SetAsideSearch& search, SetAsideList& aside);
// Sets aside the file of that bare name in the directory (as SplitPath gives
// it: ending in a separator or a drive's ":", or empty), with no search for
// it, and adds it to the list.
void SetAsideNamedFile(RunState& run, SetAsideSearch& search, std::string_view directory,
                       std::string_view name, SetAsideList& aside);
// Puts the set-aside files back, the last first. Nothing is raised: this runs on
// the way out of a failure, which stays the one reported; a file that cannot go
// back keeps its hidden name.
void PutBackSetAsideFiles(RunState& run, const SetAsideList& aside);
// Deletes the file at the path when there is one, on the way out of a failure:
// nothing is raised.
void DeleteQuietly(RunState& run, std::string_view path);
// What can be opened at the path: nothing (DOS finds no file), a device, or a
// file; any other failure raised at place. The open is made at open_place.
enum class OpenableEntry { kNone, kDevice, kFile };
OpenableEntry ProbeEntry(RunState& run, std::string_view path, ProgramPlace place,
                         CallPlace open_place);

// Whether a file or device can be opened at the path: ProbeEntry's open and
// close, without asking which of the two it is.
bool FileExists(RunState& run, std::string_view path, ProgramPlace place, CallPlace open_place);

// The text from a bare name's dot to its end; empty without a dot.
std::string_view ExtensionOf(std::string_view bare_name);
// The extension of a file listed under a base name: what follows the base's
// own last component when the name begins with it (in any case) and a dot or
// nothing follows, as a long base with dots has it; else from the name's first
// dot, as DOS cut the base to 8.3.
std::string_view ExtensionAfterBase(std::string_view base, std::string_view bare_name);
// The same for a base whose last component is base_name (SplitPath's last),
// found once for a loop over many names.
std::string_view ExtensionAfterBaseName(std::string_view base_name, std::string_view bare_name);

}  // namespace kestrion
