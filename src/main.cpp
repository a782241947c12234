// kestrn: installs the next screen set named by a configuration file.
#include <array>
#include <string_view>

#include "run/program.h"
#include "system/posix/posix_dos_services.h"
#include "system/posix/posix_process.h"

namespace {

constexpr std::array<std::string_view, 9> kHelpLines = {
    "Options, each the whole command line:",
    "  --help     show this screen",
    "  --version  show the version",
    "Environment:",
    "  COMSPEC           the interpreter that copies the screen files (kcommand)",
    "  KESTRION_DRIVE_X  the host directory of drive X: (X a capital letter)",
    "Exit codes: 0 completed, 1 failed, 2 configuration missing, 3 usage shown.",
    "See kestrn(1).",
    "Report bugs to " KESTRION_BUG_ADDRESS ".",
};

}  // namespace

int main(int argc, char** argv, char** envp) {
  kestrion::OpenClosedStandardHandles();
  std::unique_ptr<kestrion::DosServices> dos = kestrion::MakePosixDosServices(argc, argv, envp);
  return kestrion::RunKestrion(*dos, {.help_lines = kHelpLines});
}
