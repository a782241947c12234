// The hidden names of a run's own files beside a sysop's: a prefix that begins
// with a dot (".kestrn-"), eight hexadecimal digits drawn at random and an
// ending. The dot hides them on POSIX hosts, and no such name is a DOS name,
// so no listing ever takes one for a screen.
#pragma once

#include <string>
#include <string_view>

namespace kestrion {

std::string RandomHiddenName(std::string_view prefix, std::string_view ending);

// Whether the name is one that RandomHiddenName makes with that prefix and ending.
bool IsRandomHiddenName(std::string_view name, std::string_view prefix, std::string_view ending);

// The run's lock file beside a file of that name, made once and never renamed:
// ".kestrn-NAME.lock".
std::string LockFileNameOf(std::string_view file_name);
// The name of the file whose lock file has that name; empty for any other name.
std::string_view FileNameOfLockFile(std::string_view lock_file_name);

}  // namespace kestrion
