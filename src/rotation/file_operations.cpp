/*
 * Searches, deletes and starts the interpreter through the DOS services, turning their statuses
 * into names, empty texts or raised errors. FindFirstName and FindNextName share the one listing
 * in the run state, so a new first search discards the previous listing.
 */
#include "rotation/file_operations.h"

#include "channels/dos_error_map.h"
#include "system/short_names.h"

namespace kestrion {
namespace {

Text ListingResult(RunState& run, DosStatus status, ProgramPlace place) {
  ListingState& listing = run.listing;
  // The end of the search is remembered in the listing, so that FindNextName can answer later
  // calls without asking DOS again.
  if (MapDosError(TakeServiceOutcome(run.dos, status))) {
    listing.over = true;
    return {};
  }
  return MakeText(run.dos, place, listing.area.found_name);
}

}  // namespace

Text FindFirstName(RunState& run, std::string_view pattern) {
  ListingState& listing = run.listing;
  listing = ListingState{};
  listing.begun = true;
  listing.over = false;
  DosStatus status = run.dos.FindFirst(CompleteSearchPattern(pattern), listing.area);
  return ListingResult(run, status, ProgramPlace::kFindFirstName);
}

Text FindNextName(RunState& run) {
  ListingState& listing = run.listing;
  if (!listing.begun) RaiseError(error_number::kIllegalCall, ProgramPlace::kFindNextName);
  if (listing.over) return {};
  DosStatus status = run.dos.FindNext(listing.area);
  return ListingResult(run, status, ProgramPlace::kFindNextName);
}

void DeleteMatchingFiles(RunState& run, std::string_view pattern) {
  constexpr ProgramPlace kPlace = ProgramPlace::kDeleteMatchingFiles;
  if (pattern.empty()) RaiseError(error_number::kIllegalCall, kPlace);
  std::string search = CompleteSearchPattern(pattern);
  std::string_view directory = SplitPath(search).directory;

  // A search of its own, so that the run's listing goes on undisturbed.
  FindArea area;
  DosStatus found = run.dos.FindFirst(search, area);
  // Unlike FindFirstName, a pattern without any match is passed on as a failure here.
  CheckService(run.dos, found, kPlace);
  do {
    // The search gives bare names, so the pattern's directory is put back in front.
    Text path = JoinText(run.dos, kPlace, {directory, area.found_name});
    CheckService(run.dos, run.dos.Delete(path), kPlace);
    found = run.dos.FindNext(area);
    // A failed step of the search only ends it.
    TakeServiceOutcome(run.dos, found);
  } while (!found.failed);
}

void RunCommand(RunState& run, std::string_view command) {
  constexpr std::string_view kKey = "COMSPEC=";
  for (const std::string& entry : run.dos.GetEnvironment()) {
    if (entry.compare(0, kKey.size(), kKey) != 0) continue;
    // The first COMSPEC entry decides. A command "copy A B" reaches it as "/C copy A B"; its
    // return code is left for the caller to fetch.
    std::string_view interpreter = TrimLeadingBlanks(std::string_view(entry).substr(kKey.size()));
    Text tail = JoinText(run.dos, ProgramPlace::kRunCommand, {"/C ", command});
    CheckService(run.dos, run.dos.Execute(interpreter, tail), ProgramPlace::kRunCommand);
    return;
  }
  RaiseError(error_number::kIllegalCall, ProgramPlace::kRunCommand);
}

std::string_view ExtensionOf(std::string_view bare_name) {
  std::size_t dot = bare_name.find('.');
  // The first dot counts: "3.A.B" gives ".A.B".
  return dot == std::string_view::npos ? std::string_view() : bare_name.substr(dot);
}

}  // namespace kestrion
