// kestrn: installs the next screen set named by a configuration file.
#include <unistd.h>

#include <array>
#include <memory>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kcommand/copy_command.h"
#include "run/program.h"
#include "system/posix/posix_dos_services.h"
#include "system/posix/posix_process.h"
#include "system/posix/posix_terminal.h"

namespace {

constexpr std::array<std::string_view, 11> kHelpLines = {
    "Options, each the whole command line:",
    "  --help     show this screen",
    "  --version  show the version",
    "  --check config_filename",
    "             show what a run would do, and change nothing",
    "Environment:",
    "  COMSPEC           the interpreter that copies the screen files (kcommand)",
    "  KESTRION_DRIVE_X  the host directory of drive X: (X a capital letter)",
    "Exit codes: 0 completed, 1 failed, 2 configuration missing, 3 usage shown.",
    "See kestrn(1).",
    "Report bugs to " KESTRION_BUG_ADDRESS ".",
};

}  // namespace

int main(int argc, char** argv, char** envp) {
  // A file opened under the number of a closed standard handle would receive
  // console lines: nothing is changed then.
  if (int error = kestrion::OpenClosedStandardHandles(); error != 0) {
    kestrion::WriteAllBytes(STDERR_FILENO,
                            std::string("kestrn: starting: a closed standard handle cannot be "
                                        "opened on the null device: ") +
                                std::strerror(error) + "\n");
    return 1;
  }
  // COMSPEC naming the kcommand beside kestrn (the build tree, an installation
  // and the package all put it there) has each copy made in this process.
  std::unique_ptr<kestrion::DosServices> dos =
      kestrion::MakePosixDosServices(
          argc, argv, envp,
          kestrion::kcommand::KcommandInThisProcess(kestrion::PathBesideThisProgram("kcommand")));
  return kestrion::RunKestrion(*dos, {.help_lines = kHelpLines});
}
