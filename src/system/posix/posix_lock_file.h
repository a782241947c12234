// The file a run's lock is taken on: a hidden file of the configuration's own
// beside it, made once and never replaced, so that a lock on it still reaches
// the next run when the configuration itself has been replaced, also through a
// share whose file identities lag behind a rename made elsewhere.
#pragma once

#include <string>

namespace kestrion {

// What opening the lock file came to.
enum class LockFileOpen {
  kOpened,   // fd holds it
  kNone,     // there is none to be had: the run locks the file itself
  kRefused,  // something that is no lock file stands under its name
  kFailed,   // error says why
};

// The lock file's name for a file of that name: ".kestrn-NAME.lock", or empty
// when that would be longer than a name may be.
std::string LockFileName(const std::string& file_name);

// Opens the lock file of the file at path (links followed; a path that names
// no file gets the lock file of the name as written) for reading and writing
// where the user may (an exclusive lock over NFS needs it), else for reading.
// With make, one that is missing is made, readable and writable by whoever
// may read and write the file, and owned as it is when run as root. A link, a
// FIFO, a device or a directory under the name is never followed, waited on or
// used.
// lock_name gives the lock file's name, for a diagnostic.
LockFileOpen OpenHostLockFile(const std::string& path, bool make, int& fd, int& error,
                              std::string& lock_name);

}  // namespace kestrion
