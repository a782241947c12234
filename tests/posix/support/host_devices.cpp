#include "support/host_devices.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kestrion::testing {

TestTerminal::TestTerminal() {
  controller_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0) {
    throw std::runtime_error("no pseudo terminal");
  }
  path_ = ptsname(controller_);
  terminal_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
  if (terminal_ < 0) throw std::runtime_error("cannot open " + path_);
  termios mode;
  tcgetattr(terminal_, &mode);
  cfmakeraw(&mode);
  tcsetattr(terminal_, TCSANOW, &mode);
}

TestTerminal::~TestTerminal() {
  if (terminal_ >= 0) close(terminal_);
  if (controller_ >= 0) close(controller_);
}

std::string TestTerminal::TakeOutput() {
  std::string output;
  pollfd request{controller_, POLLIN, 0};
  // A short wait for the first byte; the terminal hands written bytes over at once.
  while (poll(&request, 1, output.empty() ? 200 : 20) > 0 && (request.revents & POLLIN)) {
    char buffer[256];
    ssize_t got = read(controller_, buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  return output;
}

SmallDisk::SmallDisk(const char* options, bool read_only) {
  mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", read_only ? MS_RDONLY : 0, options) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

}  // namespace kestrion::testing
