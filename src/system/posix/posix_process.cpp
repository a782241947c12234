#include "system/posix/posix_process.h"
#include "system/posix/posix_syscalls.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kestrion {
namespace {

std::vector<char*> PointerArray(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

HostRunResult RunHostProgram(const std::string& host_path,
                             const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment) {
  std::vector<char*> argv = PointerArray(arguments);
  std::vector<char*> envp = PointerArray(environment);
  pid_t child = 0;
  if (int error = host::spawn(&child, host_path.c_str(), argv.data(), envp.data()); error != 0) {
    return {error, 0};
  }

  int status = 0;
  // Without the wait nothing is known of the copy: that is a failure.
  if (RetryAfterSignal([&] { return host::waitpid(child, &status, 0); }) < 0) return {errno, 0};
  return {0, status};
}

std::string PathBesideThisProgram(const std::string& name) {
  char* real = host::realpath("/proc/self/exe", nullptr);
  if (!real) return "";
  std::string path = real;
  std::free(real);
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1) + name;
}

int OpenClosedStandardHandles() {
  int error = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (host::fcntl(fd, F_GETFD, 0) >= 0 || errno != EBADF) continue;
    // The lowest free number is the one that is closed, or a lower one that
    // could not be opened.
    int opened =
        RetryAfterSignal([&] { return host::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY); });
    if (opened < 0) {
      error = errno;
    } else if (opened != fd) {
      if (RetryAfterSignal([&] { return host::dup2(opened, fd); }) < 0) error = errno;
      host::close(opened);
    }
  }
  return error;
}

std::uint16_t DosReturnCode(int wait_status) {
  if (WIFEXITED(wait_status)) return static_cast<std::uint16_t>(WEXITSTATUS(wait_status) & 0xFF);
  if (WIFSIGNALED(wait_status)) {
    return static_cast<std::uint16_t>(0x100 | (WTERMSIG(wait_status) & 0xFF));
  }
  return 0x1FF;
}

}  // namespace kestrion
