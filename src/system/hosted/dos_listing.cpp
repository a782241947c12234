// 4Eh and 4Fh over the host's directory reads: the names matched by DOS's
// template rules on their short names (or by whole host names), and each
// looked at again when the listing reaches it, so that a file deleted or
// changed meanwhile is seen so.
#include "system/ascii_case.h"
#include "system/hosted/hosted_dos_services.h"
#include "system/short_names.h"

namespace kestrion {

DosStatus HostedDosServices::FindFirst(std::string_view pattern, FindArea& area) {
  return BeginListing(pattern, false, area);
}

DosStatus HostedDosServices::FindFirstNamed(std::string_view pattern, FindArea& area) {
  return BeginListing(pattern, true, area);
}

DosStatus HostedDosServices::BeginListing(std::string_view pattern, bool whole_names,
                                          FindArea& area) {
  BeginService(pattern);
  area = FindArea{};
  std::string complete = CompleteSearchPattern(pattern);
  PathParts parts = SplitPath(complete);
  std::string directory;
  if (HostFault fault = host_->LookUpDirectory(parts.directory, directory); fault.failed()) {
    return Fail(fault);
  }
  account_.NoteHostPath(host_->JoinPath(directory, parts.last));
  area.search.directory = directory;
  area.search.name_template = MakeNameTemplate(parts.last);
  // A name without wildcards that is a short name already, or a whole name:
  // only the entries that can be that name are needed.
  bool one_name = parts.last.find_first_of("*?") == std::string_view::npos &&
                  (whole_names || ShortNameOf(parts.last) == ToUpperAscii(parts.last));
  std::vector<ListedName> names;
  if (HostFault fault =
          host_->ReadDirectory(directory, one_name ? parts.last : std::string_view(), names);
      fault.failed()) {
    return Fail(fault);
  }
  // A base that is a short name takes what its template takes as well, as
  // before: on Windows also a long name by the short name the file system
  // gives it.
  std::string_view base = parts.last;
  if (base.ends_with(".*")) base.remove_suffix(2);
  bool by_template = !whole_names || ShortNameOf(base).has_value();
  for (ListedName& name : names) {
    // A whole name is listed in capitals, as DOS shows a short one.
    if (whole_names && TakesHostName(parts.last, name.host_name)) {
      area.search.entry_names.push_back(ToUpperAscii(name.host_name));
    } else if (by_template && MatchesTemplate(area.search.name_template, name.short_name)) {
      area.search.entry_names.push_back(std::move(name.short_name));
    } else {
      continue;
    }
    area.search.entries.push_back(std::move(name.host_name));
  }
  return StepListing(area);
}

DosStatus HostedDosServices::FindNext(FindArea& area) {
  BeginService(area.search.directory);
  return StepListing(area);
}

DosStatus HostedDosServices::StepListing(FindArea& area) {
  area.found_name.clear();
  area.found_attributes = 0;
  area.found_identity.clear();
  while (area.search.next_entry < area.search.entries.size()) {
    std::size_t next = area.search.next_entry++;
    ListedName listed{area.search.entries[next], area.search.entry_names[next]};
    HostEntry entry;
    // A failure to look is no deleted entry: the listing would come out short.
    if (HostFault fault = host_->LookUpListed(area.search.directory, listed, entry);
        fault.failed()) {
      return Fail(fault);
    }
    if (entry.ordinary()) {
      area.found_name = listed.short_name;
      area.found_attributes =
          static_cast<std::uint8_t>((entry.read_only ? dos_attribute::kReadOnly : 0) |
                                    (entry.archive ? dos_attribute::kArchive : 0));
      area.found_identity = entry.identity;
      return DosStatus::Success();
    }
  }
  return Fail(dos_code::kNoMoreFiles);
}

}  // namespace kestrion
