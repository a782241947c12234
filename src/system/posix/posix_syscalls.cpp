#include "system/posix/posix_syscalls.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kestrion {
namespace {

// A vfork-like start: no copy of the parent's pages, and an exec failure comes
// back as the return value. An ignored SIGPIPE would be inherited otherwise.
int SpawnWithDefaultSigpipe(pid_t* child, const char* path, char* const argv[],
                            char* const envp[]) {
  posix_spawnattr_t attributes;
  if (int error = posix_spawnattr_init(&attributes); error != 0) return error;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  int error = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (error == 0) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  if (error == 0) error = posix_spawn(child, path, nullptr, &attributes, argv, envp);
  posix_spawnattr_destroy(&attributes);
  return error;
}

const HostSyscalls kLibc = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::read,
    ::write,
    ::close,
    ::fstat,
    ::stat,
    ::lstat,
    ::fstatat,
    ::opendir,
    ::readdir,
    ::unlink,
    ::rename,
    ::linkat,
    ::fsync,
    ::flock,
    [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); },
    [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); },
    ::lseek,
    ::ftruncate,
    ::fchmod,
    ::fchown,
    ::futimens,
    ::getxattr,
    ::fsetxattr,
    ::realpath,
    ::statfs,
    ::inotify_init1,
    ::inotify_add_watch,
    SpawnWithDefaultSigpipe,
    ::waitpid,
    ::faccessat,
    ::closedir,
    ::poll,
    [](int resource, rlimit* limit) {
      return ::getrlimit(static_cast<decltype(RLIMIT_AS)>(resource), limit);
    },
    ::getcwd,
    ::dup2,
    ::isatty,
    ::tcgetattr,
    ::tcsetattr,
    ::umask,
    ::signal,
    ::time,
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

int OpenWithoutWaiting(const std::string& path, int flags, mode_t mode) {
  int fd = OpenRetried(path, flags | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  int status = host::fcntl(fd, F_GETFL, 0);
  if (status < 0 || host::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    int error = errno;
    host::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

const HostSyscalls& CurrentSyscalls() { return *current; }

ScopedHostSyscalls::ScopedHostSyscalls(const HostSyscalls& table) : previous_(current) {
  current = &table;
}

ScopedHostSyscalls::~ScopedHostSyscalls() { current = previous_; }

}  // namespace kestrion
