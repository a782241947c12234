#include "system/posix/posix_syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kestrion {
namespace {

const HostSyscalls kLibc = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::read,
    ::write,
    ::close,
    ::fstat,
    ::stat,
    ::lstat,
    ::opendir,
    ::readdir,
    ::unlink,
    ::rename,
    ::linkat,
    ::fsync,
    ::flock,
    [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); },
    ::lseek,
    ::ftruncate,
    ::fchmod,
    ::fchown,
    ::futimens,
    ::getxattr,
    ::fsetxattr,
    ::realpath,
    ::pipe2,
    ::fork,
    ::waitpid,
};

// The one table a test may replace; the program itself never changes it.
const HostSyscalls* current = &kLibc;

}  // namespace

const HostSyscalls& LibcSyscalls() { return kLibc; }

dirent* NextDirectoryEntry(DIR* dir, int& error) {
  errno = 0;
  dirent* entry = host::readdir(dir);
  error = entry ? 0 : errno;
  return entry;
}

int OpenRetried(const std::string& path, int flags, mode_t mode) {
  return RetryAfterSignal(
      [&] { return host::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode); });
}

const HostSyscalls& CurrentSyscalls() { return *current; }

ScopedHostSyscalls::ScopedHostSyscalls(const HostSyscalls& table) : previous_(current) {
  current = &table;
}

ScopedHostSyscalls::~ScopedHostSyscalls() { current = previous_; }

}  // namespace kestrion
