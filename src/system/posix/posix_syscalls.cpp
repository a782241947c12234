#include "system/posix/posix_syscalls.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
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

// A file's status as its file system has it now. A share keeps what it was
// told for a moment (FUSE a second, NFS longer), and by then another node may
// have replaced the file and its inode number been given to a new one, so that
// two files would look like one. A local file system answers the same either way.
int FreshStatus(int directory, const char* path, int flags, struct stat* info) {
  struct statx fresh;
  if (::statx(directory, path, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh) != 0) {
    // A kernel or a sandbox without statx has what stat gives.
    if (errno != ENOSYS && errno != EPERM) return -1;
    return ::fstatat(directory, path, info, flags);
  }
  *info = {};
  info->st_dev = makedev(fresh.stx_dev_major, fresh.stx_dev_minor);
  info->st_ino = fresh.stx_ino;
  info->st_mode = fresh.stx_mode;
  info->st_nlink = fresh.stx_nlink;
  info->st_uid = fresh.stx_uid;
  info->st_gid = fresh.stx_gid;
  info->st_rdev = makedev(fresh.stx_rdev_major, fresh.stx_rdev_minor);
  info->st_size = static_cast<off_t>(fresh.stx_size);
  info->st_blksize = static_cast<blksize_t>(fresh.stx_blksize);
  info->st_blocks = static_cast<blkcnt_t>(fresh.stx_blocks);
  info->st_atim = {fresh.stx_atime.tv_sec, fresh.stx_atime.tv_nsec};
  info->st_mtim = {fresh.stx_mtime.tv_sec, fresh.stx_mtime.tv_nsec};
  info->st_ctim = {fresh.stx_ctime.tv_sec, fresh.stx_ctime.tv_nsec};
  return 0;
}

const HostSyscalls kLibc = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::read,
    ::write,
    ::close,
    [](int fd, struct stat* info) { return FreshStatus(fd, "", AT_EMPTY_PATH, info); },
    [](const char* path, struct stat* info) { return FreshStatus(AT_FDCWD, path, 0, info); },
    [](const char* path, struct stat* info) {
      return FreshStatus(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, info);
    },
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
