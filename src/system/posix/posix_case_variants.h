// Names found in a host directory as DOS would find them, whatever their case:
// a host file system tells "Logo.ans" from "LOGO.ANS", DOS does not. Each is
// found by trying the case variants of the name, which costs less than reading
// a large directory, or by reading it when there are too many to try.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrion {

// A name as it is found in a host directory: the exact name when it is there,
// else the first entry in directory order that differs only in the case of ASCII
// letters. error is the host errno when the directory could not be read.
struct HostEntryLookup {
  std::optional<std::string> name;
  int error = 0;
  bool directory = false;  // the name was seen to be a directory itself (not a link)
};
HostEntryLookup LookUpHostEntry(const std::string& directory, std::string_view name);
// The second half of LookUpHostEntry, once the exact name is known to be missing.
HostEntryLookup LookUpOtherCases(const std::string& directory, std::string_view name);

// The names that differ from name only in the case of ASCII letters, name's
// own spelling among them; none when there would be more than most.
std::vector<std::string> CaseVariants(std::string_view name, std::size_t most);
inline constexpr std::size_t kMostCaseVariants = 256;

// Which case variants of name exist in the directory (found), by one lstat
// each; error ENAMETOOLONG when there are too many to try, or the errno of a
// look that failed.
HostEntryLookup FindCaseVariants(const std::string& directory, std::string_view name,
                                 std::vector<std::string>& found);

}  // namespace kestrion
