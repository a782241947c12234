// kcommand: a small stand-in for a command interpreter on hosts that have none.
// It runs "/C copy SOURCE TARGET", optionally with "> NAME", and nothing else.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kcommand/command_line.h"
#include "system/posix/posix_syscalls.h"
#include "kcommand/copy_command.h"
#include "system/posix/posix_process.h"
#include "system/posix/posix_terminal.h"

extern char** environ;

namespace {

// Every message goes to standard output, so that "> nul" silences it.
void PrintLine(int fd, const std::string& line) { kestrion::WriteAllBytes(fd, line + "\r\n"); }

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrion;
  // A file opened under the number of a closed standard handle would receive
  // the messages: nothing is copied then.
  if (int error = OpenClosedStandardHandles(); error != 0) {
    PrintLine(STDOUT_FILENO,
              std::string("kcommand: Cannot open the null device for a closed standard handle: ") +
                  std::strerror(error));
    return 1;
  }
  host::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Only a command line of exactly this one word asks for help or the version.
  if (arguments.size() == 1 && arguments[0] == "--help") {
    PrintLine(STDOUT_FILENO, "Usage: kcommand /C copy SOURCE TARGET [> OUTPUT]");
    PrintLine(STDOUT_FILENO,
              "The command interpreter that copies screen files for kestrn: set COMSPEC to its "
              "path.");
    PrintLine(STDOUT_FILENO, "Options, each the whole command line:");
    PrintLine(STDOUT_FILENO, "  --help     show this screen");
    PrintLine(STDOUT_FILENO, "  --version  show the version");
    PrintLine(STDOUT_FILENO, "Environment:");
    PrintLine(STDOUT_FILENO,
              "  KESTRION_DRIVE_X  the host directory of drive X: (X a capital letter)");
    PrintLine(STDOUT_FILENO, "Exit codes: 0 copied, 1 refused or failed.");
    PrintLine(STDOUT_FILENO, "See kcommand(1).");
    PrintLine(STDOUT_FILENO, "Report bugs to " KESTRION_BUG_ADDRESS ".");
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    PrintLine(STDOUT_FILENO, "kcommand  version " KESTRION_VERSION);
    PrintLine(STDOUT_FILENO, "Copyright (C) 2026 the Kestrion developers.");
    return 0;
  }
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
  kcommand::CommandSession session;
  return kcommand::RunCommandLineIn(environment, kcommand::JoinArguments(arguments), session);
}
