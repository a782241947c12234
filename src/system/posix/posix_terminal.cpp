#include "system/posix/posix_terminal.h"
#include "system/posix/posix_syscalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kestrion {

std::optional<termios> EnterRawMode(int fd) {
  termios previous;
  if (!host::isatty(fd) || host::tcgetattr(fd, &previous) != 0) return std::nullopt;
  termios raw = previous;
  cfmakeraw(&raw);
  if (RetryAfterSignal([&] { return host::tcsetattr(fd, TCSANOW, &raw); }) != 0) {
    return std::nullopt;
  }
  return previous;
}

void RestoreTerminalMode(int fd, const termios& mode) {
  RetryAfterSignal([&] { return host::tcsetattr(fd, TCSANOW, &mode); });
}

void WriteDisplayText(const std::string& terminal_path, int error_fd, std::string_view text) {
  int terminal = host::open(terminal_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) {
    // A line of its own in a log of standard error.
    WriteAllBytes(error_fd, std::string(text) + "\n");
    return;
  }
  std::string framed = "\r\n\x1b[0;37;40m";
  framed += text;
  framed += "\x1b[0m";
  WriteAllBytes(terminal, framed);
  host::close(terminal);
}

void WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = RetryAfterSignal([&] { return host::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace kestrion
