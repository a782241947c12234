// Names found in a host directory as DOS would find them, whatever their case:
// a host file system tells "Logo.ans" from "LOGO.ANS", DOS does not. Each is
// found by trying the case variants of the name, which costs less than reading
// a large directory, or by reading it when there are too many to try.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrion {

class UnwatchedNames;

// A name as it is found in a host directory: the exact name when it is there,
// else the first entry in directory order that differs only in the case of ASCII
// letters. error is the host errno when the directory could not be read.
struct HostEntryLookup {
  std::optional<std::string> name;
  int error = 0;
  bool directory = false;  // the name was seen to be a directory itself (not a link)
  // The entry's own status, where the look-up took it by the exact name: the
  // look that follows at once need not ask the host again.
  std::optional<struct stat> info = std::nullopt;
};
HostEntryLookup LookUpHostEntry(const std::string& directory, std::string_view name);
// The second half of LookUpHostEntry, once the exact name is known to be missing.
// With the run's names of unwatched directories, a name of many letters is
// found among the names read once, not by a look at each of its cases.
HostEntryLookup LookUpOtherCases(const std::string& directory, std::string_view name,
                                 UnwatchedNames* unwatched = nullptr);

// The names that differ from name only in the case of ASCII letters, name's
// own spelling among them; none when there would be more than most.
std::vector<std::string> CaseVariants(std::string_view name, std::size_t most);
inline constexpr std::size_t kMostCaseVariants = 256;
// Where the names read once can be kept, a name with more cases than this
// reads the directory instead: on a share each try is a round trip.
inline constexpr std::size_t kFewCaseVariants = 8;

// Which case variants of name exist in the directory (found), by one lstat
// each; error ENAMETOOLONG when there are too many to try, or the errno of a
// look that failed.
HostEntryLookup FindCaseVariants(const std::string& directory, std::string_view name,
                                 std::vector<std::string>& found);

}  // namespace kestrion
