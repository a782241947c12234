// A new file that takes another's place in one step, and that nobody finds
// half written: where the file system allows it, it has no name at all until
// it is complete (O_TMPFILE), so a process killed while writing it leaves
// nothing behind. Elsewhere it is a hidden name of its own in the same
// directory, and such names left by a killed process are tidied away later.
#pragma once

#include <string>
#include <sys/types.h>

namespace kestrion {

class KnownDirectoryNames;

struct HostNewFile {
  int fd = -1;
  std::string directory;  // where it will be put in place
  std::string name;       // its hidden name, once it has one
  std::string prefix;     // what its hidden name begins with
};

// A new file in the directory, for writing, with the mode (before the umask,
// which applies). The prefix begins the hidden names it may get, such as
// ".kestrn-". Gives fd -1 and the errno when no file could be made.
HostNewFile CreateHostNewFile(const std::string& directory, const char* prefix, mode_t mode,
                              int& error);

// Flushes the file to disk when asked, closes it and puts it at target (a path
// in the same directory, replaced when it exists). On failure the new file is
// gone and target is untouched. Gives 0 or the errno of the step that failed.
// A target thought missing is tried first by linking the unnamed file there,
// one step instead of two; a file of that name made meanwhile is replaced all
// the same.
enum class TargetNow { kMayExist, kThoughtMissing };
int PutHostNewFileInPlace(HostNewFile& file, const std::string& target, bool flush,
                          TargetNow target_now = TargetNow::kMayExist);

// Closes and removes the new file.
void DiscardHostNewFile(HostNewFile& file);

// Removes the hidden names with the prefix that are older than an hour: the
// leavings of processes killed before they could put their file in place.
// Names kept of the directory, while nobody has changed it, spare reading it.
// True when every name of the directory was looked at.
bool RemoveStaleHostNewFiles(const std::string& directory, const char* prefix,
                             KnownDirectoryNames* known = nullptr);

// Makes a rename in the directory of path last across a power failure.
void SyncHostDirectoryOf(const std::string& path);

}  // namespace kestrion
