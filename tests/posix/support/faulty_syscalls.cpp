#include "support/faulty_syscalls.h"

#include <stdexcept>

namespace kestrion::testing {
namespace {

struct State {
  bool active = false;
  SyscallFault fault;
  std::vector<std::string> log;
};

State state;

// Counts and logs the call; true when it is the one to fail, with errno set.
bool Fails(const char* name, const std::string& subject) {
  state.log.push_back(std::string(name) + " " + subject);
  if (state.log.size() == state.fault.and_nth_call) {
    errno = state.fault.error;
    return true;
  }
  if (state.fault.before_call && !state.fault.again_before.empty() &&
      state.log.size() > state.fault.nth_call && state.log.back() == state.fault.again_before) {
    state.fault.before_call();
    return false;
  }
  if (state.log.size() != state.fault.nth_call) return false;
  if (state.fault.before_call) {
    state.fault.before_call();
    return false;
  }
  errno = state.fault.error;
  return true;
}

std::string Fd(int fd) { return "fd " + std::to_string(fd); }
std::string Path(const char* path) { return path ? path : "(null)"; }
const HostSyscalls& C() { return LibcSyscalls(); }

const HostSyscalls kFaulty = {
    [](const char* path, int flags, mode_t mode) {
      return Fails("open", Path(path)) ? -1 : C().open(path, flags, mode);
    },
    [](int fd, void* buffer, size_t size) -> ssize_t {
      return Fails("read", Fd(fd)) ? -1 : C().read(fd, buffer, size);
    },
    [](int fd, const void* data, size_t size) -> ssize_t {
      return Fails("write", Fd(fd)) ? -1 : C().write(fd, data, size);
    },
    [](int fd) { return Fails("close", Fd(fd)) ? (C().close(fd), -1) : C().close(fd); },
    [](int fd, struct stat* info) { return Fails("fstat", Fd(fd)) ? -1 : C().fstat(fd, info); },
    [](const char* path, struct stat* info) {
      return Fails("stat", Path(path)) ? -1 : C().stat(path, info);
    },
    [](const char* path, struct stat* info) {
      return Fails("lstat", Path(path)) ? -1 : C().lstat(path, info);
    },
    [](int directory, const char* name, struct stat* info, int flags) {
      return Fails("fstatat", Path(name)) ? -1 : C().fstatat(directory, name, info, flags);
    },
    [](const char* path) -> DIR* { return Fails("opendir", Path(path)) ? nullptr : C().opendir(path); },
    [](DIR* dir) -> dirent* { return Fails("readdir", "") ? nullptr : C().readdir(dir); },
    [](const char* path) { return Fails("unlink", Path(path)) ? -1 : C().unlink(path); },
    [](const char* from, const char* to) {
      return Fails("rename", Path(to)) ? -1 : C().rename(from, to);
    },
    [](int from_dir, const char* from, int to_dir, const char* to, int flags) {
      return Fails("linkat", Path(to)) ? -1 : C().linkat(from_dir, from, to_dir, to, flags);
    },
    [](int fd) { return Fails("fsync", Fd(fd)) ? -1 : C().fsync(fd); },
    [](int fd, int operation) { return Fails("flock", Fd(fd)) ? -1 : C().flock(fd, operation); },
    [](int fd, int command, int argument) {
      return Fails("fcntl", Fd(fd)) ? -1 : C().fcntl(fd, command, argument);
    },
    [](int fd) { return Fails("dup", Fd(fd)) ? -1 : C().dup_cloexec(fd); },
    [](int fd, off_t offset, int whence) -> off_t {
      return Fails("lseek", Fd(fd)) ? -1 : C().lseek(fd, offset, whence);
    },
    [](int fd, off_t length) { return Fails("ftruncate", Fd(fd)) ? -1 : C().ftruncate(fd, length); },
    [](int fd, mode_t mode) { return Fails("fchmod", Fd(fd)) ? -1 : C().fchmod(fd, mode); },
    [](int fd, uid_t owner, gid_t group) {
      return Fails("fchown", Fd(fd)) ? -1 : C().fchown(fd, owner, group);
    },
    [](int fd, const struct timespec times[2]) {
      return Fails("futimens", Fd(fd)) ? -1 : C().futimens(fd, times);
    },
    [](const char* path, const char* name, void* value, size_t size) -> ssize_t {
      return Fails("getxattr", Path(path)) ? -1 : C().getxattr(path, name, value, size);
    },
    [](int fd, const char* name, const void* value, size_t size, int flags) {
      return Fails("fsetxattr", Fd(fd)) ? -1 : C().fsetxattr(fd, name, value, size, flags);
    },
    [](const char* path, char* resolved) -> char* {
      return Fails("realpath", Path(path)) ? nullptr : C().realpath(path, resolved);
    },
    [](const char* path, struct statfs* info) {
      return Fails("statfs", Path(path)) ? -1 : C().statfs(path, info);
    },
    [](int flags) { return Fails("inotify_init", "") ? -1 : C().inotify_init(flags); },
    [](int fd, const char* path, std::uint32_t mask) {
      return Fails("inotify_add_watch", Path(path)) ? -1 : C().inotify_add_watch(fd, path, mask);
    },
    [](pid_t* child, const char* path, char* const argv[], char* const envp[]) {
      return Fails("spawn", Path(path)) ? errno : C().spawn(child, path, argv, envp);
    },
    [](pid_t pid, int* status, int options) -> pid_t {
      return Fails("waitpid", "") ? -1 : C().waitpid(pid, status, options);
    },
    [](int directory, const char* path, int mode, int flags) {
      return Fails("faccessat", Path(path)) ? -1 : C().faccessat(directory, path, mode, flags);
    },
    // The DIR is freed all the same, as the C library frees it.
    [](DIR* dir) { return Fails("closedir", "") ? (C().closedir(dir), -1) : C().closedir(dir); },
    [](pollfd* fds, nfds_t count, int timeout_ms) {
      return Fails("poll", Fd(count > 0 ? fds[0].fd : -1)) ? -1 : C().poll(fds, count, timeout_ms);
    },
    [](int resource, rlimit* limit) {
      return Fails("getrlimit", std::to_string(resource)) ? -1 : C().getrlimit(resource, limit);
    },
    [](char* buffer, size_t size) -> char* {
      return Fails("getcwd", "") ? nullptr : C().getcwd(buffer, size);
    },
    [](int from, int to) { return Fails("dup2", Fd(to)) ? -1 : C().dup2(from, to); },
    // Not a terminal is how isatty fails.
    [](int fd) { return Fails("isatty", Fd(fd)) ? 0 : C().isatty(fd); },
    [](int fd, termios* mode) { return Fails("tcgetattr", Fd(fd)) ? -1 : C().tcgetattr(fd, mode); },
    [](int fd, int when, const termios* mode) {
      return Fails("tcsetattr", Fd(fd)) ? -1 : C().tcsetattr(fd, when, mode);
    },
    // Cannot fail: the call is only counted and logged.
    [](mode_t mask) {
      static_cast<void>(Fails("umask", ""));
      return C().umask(mask);
    },
    [](int number, sighandler_t handler) {
      return Fails("signal", std::to_string(number)) ? SIG_ERR : C().signal(number, handler);
    },
    [](time_t* now) { return Fails("time", "") ? static_cast<time_t>(-1) : C().time(now); },
};

}  // namespace

FaultySyscalls::FaultySyscalls(SyscallFault fault) : scope_(kFaulty) {
  if (state.active) throw std::logic_error("one faulty system call table at a time");
  state = State{true, fault, {}};
}

FaultySyscalls::~FaultySyscalls() { state.active = false; }

const std::vector<std::string>& FaultySyscalls::Log() const { return state.log; }

bool CanBeInterrupted(const std::string& logged_call) {
  for (const char* name :
       {"open ", "read ", "write ", "flock ", "fsync ", "waitpid ", "poll ", "tcsetattr ", "dup2 "}) {
    if (logged_call.starts_with(name)) return true;
  }
  return false;
}

}  // namespace kestrion::testing
