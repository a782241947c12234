#include "run/rotation/file_operations.h"

#include "run/channels/text_channels.h"
#include "run/rotation/rotation_places.h"
#include "run/service_checks.h"
#include "system/ascii_case.h"
#include "system/short_names.h"

namespace kestrion {
namespace {

// "No file matches" ends a listing; any other failure (a missing directory, an
// invalid drive, a refusal, a failing disk) is not an empty listing.
bool NoFileMatches(const ServiceOutcome& outcome) {
  return !outcome.critical.ran &&
         (outcome.code == dos_code::kFileNotFound || outcome.code == dos_code::kNoMoreFiles);
}

// False once the listing is over; raises a failure that is not its end.
bool ListingGoesOn(RunState& run, const DosStatus& status, ProgramPlace place,
                   CallPlace call_place) {
  // Most steps find a file: nothing to map.
  if (SucceededPlainly(status)) {
    NoteCallPlace(run.dos, call_place);
    return true;
  }
  ServiceOutcome outcome = OutcomeOf(run.dos, status, call_place);
  std::optional<ErrorNumber> failure = MapDosError(outcome);
  if (!failure) return true;
  if (!NoFileMatches(outcome)) RaiseServiceFailure(status, *failure, place);
  return false;
}

std::string_view ListingResult(RunState& run, const DosStatus& status, ProgramPlace place) {
  ListingState& listing = run.listing;
  if (!ListingGoesOn(run, status, place, listing.call_place)) {
    listing.over = true;
    return {};
  }
  return listing.area.found_name;
}

ListingState& BeginRunListing(RunState& run, CallPlace call_place) {
  ListingState& listing = run.listing;
  listing = ListingState{};
  listing.begun = true;
  listing.over = false;
  listing.call_place = call_place;
  return listing;
}

}  // namespace

std::string_view FindFirstName(RunState& run, std::string_view pattern, CallPlace call_place) {
  ListingState& listing = BeginRunListing(run, call_place);
  DosStatus status = run.dos.FindFirst(CompleteSearchPattern(pattern), listing.area);
  return ListingResult(run, status, rotation_place::kFindFirstName);
}

std::string_view FindFirstWholeName(RunState& run, std::string_view pattern,
                                    CallPlace call_place) {
  ListingState& listing = BeginRunListing(run, call_place);
  DosStatus status = run.dos.FindFirstNamed(CompleteSearchPattern(pattern), listing.area);
  return ListingResult(run, status, rotation_place::kFindFirstName);
}

std::string_view FindNextName(RunState& run) {
  ListingState& listing = run.listing;
  if (!listing.begun) RaiseError(error_number::kIllegalCall, rotation_place::kFindNextName);
  if (listing.over) return {};
  DosStatus status = run.dos.FindNext(listing.area);
  return ListingResult(run, status, rotation_place::kFindNextName);
}

void SetAsideMatchingFiles(RunState& run, SetAsideSearch& search, SetAsideList& aside) {
  constexpr ProgramPlace kPlace = rotation_place::kSetAsideMatchingFiles;
  std::string& pattern = search.pattern;
  if (pattern.empty()) RaiseError(error_number::kIllegalCall, kPlace);
  if (IsPathSeparator(pattern.back()) || pattern.back() == ':') pattern += "*.*";
  std::string_view directory = SplitPath(pattern).directory;

  // A search of its own, so that the run's listing goes on undisturbed.
  FindArea& area = search.area;
  area.names_only = true;
  DosStatus found = run.dos.FindFirstNamed(pattern, area);
  CheckService(run.dos, found, kPlace);
  do {
    SetAsideNamedFile(run, search, directory, area.found_name, aside);
  } while (ListingGoesOn(run, run.dos.FindNext(area), kPlace,
                         rotation_place::kContinueSetAsideSearch));
}

void SetAsideNamedFile(RunState& run, SetAsideSearch& search, std::string_view directory,
                       std::string_view name, SetAsideList& aside) {
  constexpr ProgramPlace kPlace = rotation_place::kSetAsideMatchingFiles;
  SetText(run.dos, kPlace, search.path, {directory, name});
  // The room the list keeps for both places of the file, claimed before the
  // file is renamed: one set aside is always one listed to be put back. Its
  // hidden name is a short one in the same directory.
  ClaimTextSpace(run.dos, kPlace, search.path.size() + directory.size() + 16);
  CheckService(run.dos, run.dos.SetAside(search.path, search.aside_path), kPlace);
  aside.Add(search.path, search.aside_path);
}

void PutBackSetAsideFiles(RunState& run, const SetAsideList& aside) {
  for (std::size_t i = aside.size(); i-- > 0;) {
    IgnoreOutcome(run.dos, run.dos.PutBack(aside.AsidePath(i), aside.Path(i)),
                  rotation_place::kPutBackSetAside);
  }
}

void DeleteQuietly(RunState& run, std::string_view path) {
  IgnoreOutcome(run.dos, run.dos.Delete(path), rotation_place::kDeleteCopyQuietly);
}

namespace {

// Opens what is at the path for a look: false when DOS finds no file; any other
// failure raised at place.
bool OpenToLook(RunState& run, std::string_view path, ProgramPlace place, CallPlace open_place,
                FileHandle& handle) {
  DosStatus opened = run.dos.Open(path, AccessMode::kRead, handle);
  // Most files are there to open: nothing to map.
  if (SucceededPlainly(opened)) {
    NoteCallPlace(run.dos, open_place);
    return true;
  }
  std::optional<ErrorNumber> failure = MapDosError(OutcomeOf(run.dos, opened, open_place));
  if (failure == error_number::kFileNotFound) return false;
  if (failure) RaiseServiceFailure(opened, *failure, place);
  return true;
}

}  // namespace

OpenableEntry ProbeEntry(RunState& run, std::string_view path, ProgramPlace place,
                         CallPlace open_place) {
  FileHandle handle = -1;
  if (!OpenToLook(run, path, place, open_place, handle)) return OpenableEntry::kNone;
  std::uint16_t info =
      DeviceInformation(run.dos, handle, rotation_place::kProbeDeviceInformation);
  CheckService(run.dos, run.dos.Close(handle), place);
  return (info & device_info::kCharacterDevice) != 0 ? OpenableEntry::kDevice : OpenableEntry::kFile;
}

bool FileExists(RunState& run, std::string_view path, ProgramPlace place, CallPlace open_place) {
  // A device opened is there as a file is: what it is, nobody asks.
  FileHandle handle = -1;
  if (!OpenToLook(run, path, place, open_place, handle)) return false;
  CheckService(run.dos, run.dos.Close(handle), place);
  return true;
}

std::string_view ExtensionOf(std::string_view bare_name) {
  std::size_t dot = bare_name.find('.');
  return dot == std::string_view::npos ? std::string_view() : bare_name.substr(dot);
}

std::string_view ExtensionAfterBase(std::string_view base, std::string_view bare_name) {
  return ExtensionAfterBaseName(SplitPath(base).last, bare_name);
}

std::string_view ExtensionAfterBaseName(std::string_view last, std::string_view bare_name) {
  if (bare_name.size() >= last.size() &&
      EqualsIgnoringAsciiCase(last, bare_name.substr(0, last.size()))) {
    std::string_view rest = bare_name.substr(last.size());
    if (rest.empty() || rest.front() == '.') return rest;
  }
  return ExtensionOf(bare_name);
}

}  // namespace kestrion
