#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kestrion::testing {

namespace fs = std::filesystem;

namespace {

// A terminal for the child: the child opens its side as its controlling
// terminal; the parent keeps that side open as well, so that what the child
// wrote stays readable after it has ended. Raw, so that its bytes are the
// program's own.
struct Terminal {
  int controller = -1;
  int other_side = -1;
  std::string other_side_name;
};

Terminal OpenTerminal() {
  Terminal terminal;
  terminal.controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal.controller < 0 || grantpt(terminal.controller) != 0 ||
      unlockpt(terminal.controller) != 0) {
    throw std::runtime_error("posix_openpt");
  }
  terminal.other_side_name = ptsname(terminal.controller);
  terminal.other_side = open(terminal.other_side_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal.other_side < 0) throw std::runtime_error("open " + terminal.other_side_name);
  termios mode;
  tcgetattr(terminal.other_side, &mode);
  cfmakeraw(&mode);
  tcsetattr(terminal.other_side, TCSANOW, &mode);
  return terminal;
}

// Reads the descriptors until every one has ended.
void Collect(std::vector<pollfd> fds, const std::vector<std::string*>& sinks) {
  std::size_t open_count = fds.size();
  while (open_count > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// What is left on the terminal once the child has ended. It is read only then,
// so it suits the few bytes of a report, not more than the terminal holds.
void Drain(int fd, std::string& sink) {
  pollfd request{fd, POLLIN, 0};
  char buffer[4096];
  while (poll(&request, 1, 0) > 0 && (request.revents & POLLIN)) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    sink.append(buffer, static_cast<std::size_t>(n));
  }
}

ProgramResult RunChild(const std::vector<std::string>& argv,
                       const std::vector<std::string>& environment, const std::string& directory,
                       const Terminal* terminal) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    // A session of its own: without a terminal the display falls back to
    // standard error; with one, the terminal opened first becomes its own.
    setsid();
    if (terminal && open(terminal->other_side_name.c_str(), O_RDWR | O_CLOEXEC) < 0) _exit(125);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProgramResult result;
  std::vector<pollfd> fds = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  Collect(fds, {&result.out, &result.err});
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (terminal) Drain(terminal->controller, result.console);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment,
                         const std::string& directory) {
  return RunChild(argv, environment, directory, nullptr);
}

ProgramResult RunProgramOnConsole(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& environment,
                                  const std::string& directory) {
  Terminal terminal = OpenTerminal();
  ProgramResult result = RunChild(argv, environment, directory, &terminal);
  close(terminal.other_side);
  close(terminal.controller);
  return result;
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (fs::temp_directory_path() / "kestrion-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

void ScratchDirectory::SetDosAttributes(const std::string& relative, unsigned attributes) const {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", attributes);
  std::string path = *this / relative;
  if (setxattr(path.c_str(), "user.DOSATTRIB", text, std::char_traits<char>::length(text), 0) != 0) {
    throw std::runtime_error("setxattr " + relative);
  }
}

}  // namespace kestrion::testing
