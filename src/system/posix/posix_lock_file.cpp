#include "system/posix/posix_lock_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "system/hosted/hidden_names.h"
#include "system/posix/posix_syscalls.h"

namespace kestrion {
namespace {

// Where a new file cannot be made, the run goes on as it did before there were
// lock files; anything else is a failure of its own.
bool LeavesNoLockFile(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
         error == EDQUOT;
}

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK;

}  // namespace

std::string LockFileName(const std::string& file_name) {
  std::string name = LockFileNameOf(file_name);
  return name.size() > NAME_MAX ? std::string() : name;
}

LockFileOpen OpenHostLockFile(const std::string& path, bool make, int& fd, int& error,
                              std::string& lock_name) {
  fd = -1;
  error = 0;
  std::string target = path;
  struct stat file{};
  bool names_a_file = false;
  if (char* real = host::realpath(path.c_str(), nullptr)) {
    target = real;
    free(real);
    names_a_file = host::stat(target.c_str(), &file) == 0 && S_ISREG(file.st_mode);
  }
  std::size_t slash = target.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = LockFileName(slash == std::string::npos ? target : target.substr(slash + 1));
  lock_name = name;
  if (name.empty()) return LockFileOpen::kNone;
  std::string lock_path = directory + name;

  bool made = false;
  bool making = false;
  // Twice at most: a lock file that another run made between the two opens is
  // opened as it stands.
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    making = false;
    fd = OpenRetried(lock_path, O_RDWR | kOpenFlags);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
      fd = OpenRetried(lock_path, O_RDONLY | kOpenFlags);
    }
    if (fd >= 0 || errno != ENOENT || !make) break;
    // Owner only until it has the file's own permission bits.
    making = true;
    fd = OpenRetried(lock_path, O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600);
    made = fd >= 0;
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = errno;
    if (error == ENOENT && !make) return LockFileOpen::kNone;
    // Only a lock file that cannot be made is done without: one that is there
    // is the lock of every other run on the file.
    if (error == ENAMETOOLONG || (making && LeavesNoLockFile(error))) return LockFileOpen::kNone;
    // A link under the name, or a directory, which O_RDWR cannot open.
    if (error == ELOOP || error == EISDIR || error == ENXIO) return LockFileOpen::kRefused;
    return LockFileOpen::kFailed;
  }
  struct stat opened;
  if (host::fstat(fd, &opened) != 0) {
    error = errno;
    host::close(fd);
    fd = -1;
    return LockFileOpen::kFailed;
  }
  if (!S_ISREG(opened.st_mode)) {
    host::close(fd);
    fd = -1;
    return LockFileOpen::kRefused;
  }
  if (made && names_a_file) {
    host::fchmod(fd, (file.st_mode & 0666) | S_IRUSR | S_IWUSR);
    // Only root may give a file away; the group alone is tried as well.
    if (host::fchown(fd, file.st_uid, file.st_gid) != 0) {
      host::fchown(fd, static_cast<uid_t>(-1), file.st_gid);
    }
  }
  return LockFileOpen::kOpened;
}

}  // namespace kestrion
