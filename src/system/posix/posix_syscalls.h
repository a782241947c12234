// The system calls of the POSIX back end and of kcommand, through one table
// that defaults to the C library. A test installs a table of its own to make a
// chosen call fail with a chosen errno, or be interrupted once, and so reaches
// every failure path of the host code as the simulated DOS does for the
// portable code. Code calls host::open and the rest, never the C library itself.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/types.h>
#include <termios.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

namespace kestrion {

struct HostSyscalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* info);
  int (*stat)(const char* path, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  int (*fstatat)(int directory, const char* name, struct stat* info, int flags);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* dir);  // nullptr with errno 0 at the end, with errno set on a failure
  int (*unlink)(const char* path);
  int (*rename)(const char* from, const char* to);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  int (*fsync)(int fd);
  int (*flock)(int fd, int operation);
  int (*fcntl)(int fd, int command, int argument);  // the commands that take an int
  int (*dup_cloexec)(int fd);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t length);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*futimens)(int fd, const struct timespec times[2]);
  ssize_t (*getxattr)(const char* path, const char* name, void* value, size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  char* (*realpath)(const char* path, char* resolved);
  int (*statfs)(const char* path, struct statfs* info);
  int (*inotify_init)(int flags);
  int (*inotify_add_watch)(int fd, const char* path, std::uint32_t mask);
  // Starts a program as posix_spawn does, with SIGPIPE at its default; 0 or the
  // error number.
  int (*spawn)(pid_t* child, const char* path, char* const argv[], char* const envp[]);
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  int (*faccessat)(int directory, const char* path, int mode, int flags);
  int (*closedir)(DIR* dir);  // the DIR is gone even when it fails
  int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
  int (*getrlimit)(int resource, rlimit* limit);
  char* (*getcwd)(char* buffer, size_t size);
  int (*dup2)(int from, int to);
  int (*isatty)(int fd);
  int (*tcgetattr)(int fd, termios* mode);
  int (*tcsetattr)(int fd, int when, const termios* mode);
  mode_t (*umask)(mode_t mask);  // never fails
  sighandler_t (*signal)(int number, sighandler_t handler);
  time_t (*time)(time_t* now);
};

// The C library's own calls.
const HostSyscalls& LibcSyscalls();

// The table in force.
const HostSyscalls& CurrentSyscalls();

// Puts another table in force while it lives, for a test.
class ScopedHostSyscalls {
 public:
  explicit ScopedHostSyscalls(const HostSyscalls& table);
  ~ScopedHostSyscalls();
  ScopedHostSyscalls(const ScopedHostSyscalls&) = delete;
  ScopedHostSyscalls& operator=(const ScopedHostSyscalls&) = delete;

 private:
  const HostSyscalls* previous_;
};

// The next entry of a directory, or nullptr at its end (error 0) or when the
// directory could not be read further (error holds why): a failing read is not
// the end of a listing.
dirent* NextDirectoryEntry(DIR* dir, int& error);

// Runs a call again while a signal interrupts it (-1 with EINTR).
template <typename Call>
auto RetryAfterSignal(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// Opens so that children do not inherit the file and a terminal does not
// become the controlling one; again while interrupted.
int OpenRetried(const std::string& path, int flags, mode_t mode = 0);

// Opens as OpenRetried does, but without waiting: a FIFO or device that someone
// put under the name cannot hold the caller up at the open. The descriptor is
// blocking again for the reads and writes that follow. -1 with errno when
// either step fails. The caller checks on the descriptor what it opened.
int OpenWithoutWaiting(const std::string& path, int flags, mode_t mode = 0);

namespace host {
inline int open(const char* path, int flags, mode_t mode = 0) {
  return CurrentSyscalls().open(path, flags, mode);
}
inline ssize_t read(int fd, void* buffer, size_t size) {
  return CurrentSyscalls().read(fd, buffer, size);
}
inline ssize_t write(int fd, const void* data, size_t size) {
  return CurrentSyscalls().write(fd, data, size);
}
inline int close(int fd) { return CurrentSyscalls().close(fd); }
inline int fstat(int fd, struct stat* info) { return CurrentSyscalls().fstat(fd, info); }
inline int stat(const char* path, struct stat* info) { return CurrentSyscalls().stat(path, info); }
inline int lstat(const char* path, struct stat* info) {
  return CurrentSyscalls().lstat(path, info);
}
inline int fstatat(int directory, const char* name, struct stat* info, int flags) {
  return CurrentSyscalls().fstatat(directory, name, info, flags);
}
inline DIR* opendir(const char* path) { return CurrentSyscalls().opendir(path); }
inline dirent* readdir(DIR* dir) { return CurrentSyscalls().readdir(dir); }
inline int unlink(const char* path) { return CurrentSyscalls().unlink(path); }
inline int rename(const char* from, const char* to) { return CurrentSyscalls().rename(from, to); }
inline int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  return CurrentSyscalls().linkat(from_dir, from, to_dir, to, flags);
}
inline int fsync(int fd) { return CurrentSyscalls().fsync(fd); }
inline int flock(int fd, int operation) { return CurrentSyscalls().flock(fd, operation); }
inline int fcntl(int fd, int command, int argument) {
  return CurrentSyscalls().fcntl(fd, command, argument);
}
inline int dup_cloexec(int fd) { return CurrentSyscalls().dup_cloexec(fd); }
inline off_t lseek(int fd, off_t offset, int whence) {
  return CurrentSyscalls().lseek(fd, offset, whence);
}
inline int ftruncate(int fd, off_t length) { return CurrentSyscalls().ftruncate(fd, length); }
inline int fchmod(int fd, mode_t mode) { return CurrentSyscalls().fchmod(fd, mode); }
inline int fchown(int fd, uid_t owner, gid_t group) {
  return CurrentSyscalls().fchown(fd, owner, group);
}
inline int futimens(int fd, const struct timespec times[2]) {
  return CurrentSyscalls().futimens(fd, times);
}
inline ssize_t getxattr(const char* path, const char* name, void* value, size_t size) {
  return CurrentSyscalls().getxattr(path, name, value, size);
}
inline int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  return CurrentSyscalls().fsetxattr(fd, name, value, size, flags);
}
inline char* realpath(const char* path, char* resolved) {
  return CurrentSyscalls().realpath(path, resolved);
}
inline int statfs(const char* path, struct statfs* info) {
  return CurrentSyscalls().statfs(path, info);
}
inline int inotify_init(int flags) { return CurrentSyscalls().inotify_init(flags); }
inline int inotify_add_watch(int fd, const char* path, std::uint32_t mask) {
  return CurrentSyscalls().inotify_add_watch(fd, path, mask);
}
inline int spawn(pid_t* child, const char* path, char* const argv[], char* const envp[]) {
  return CurrentSyscalls().spawn(child, path, argv, envp);
}
inline pid_t waitpid(pid_t pid, int* status, int options) {
  return CurrentSyscalls().waitpid(pid, status, options);
}
inline int faccessat(int directory, const char* path, int mode, int flags) {
  return CurrentSyscalls().faccessat(directory, path, mode, flags);
}
inline int closedir(DIR* dir) { return CurrentSyscalls().closedir(dir); }
inline int poll(pollfd* fds, nfds_t count, int timeout_ms) {
  return CurrentSyscalls().poll(fds, count, timeout_ms);
}
inline int getrlimit(int resource, rlimit* limit) {
  return CurrentSyscalls().getrlimit(resource, limit);
}
inline char* getcwd(char* buffer, size_t size) { return CurrentSyscalls().getcwd(buffer, size); }
inline int dup2(int from, int to) { return CurrentSyscalls().dup2(from, to); }
inline int isatty(int fd) { return CurrentSyscalls().isatty(fd); }
inline int tcgetattr(int fd, termios* mode) { return CurrentSyscalls().tcgetattr(fd, mode); }
inline int tcsetattr(int fd, int when, const termios* mode) {
  return CurrentSyscalls().tcsetattr(fd, when, mode);
}
inline mode_t umask(mode_t mask) { return CurrentSyscalls().umask(mask); }
inline sighandler_t signal(int number, sighandler_t handler) {
  return CurrentSyscalls().signal(number, handler);
}
inline time_t time(time_t* now) { return CurrentSyscalls().time(now); }
}  // namespace host

}  // namespace kestrion
