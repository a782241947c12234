// kestrn.exe: installs the next screen set named by a configuration file.
#include <array>
#include <string_view>

#include "run/program.h"
#include "system/win32/win32_dos_services.h"

namespace {

// The bound must match the lines below: a missing line would leave an empty entry at the end, and
// one too many does not compile.
constexpr std::array<std::string_view, 10> kHelpLines = {
    "Options, each the whole command line:",
    "  /? or --help  show this screen",
    "  --version     show the version",
    "  /CHECK or --check config_filename",
    "                show what a run would do, and change nothing",
    "Environment:",
    "  COMSPEC  the interpreter that copies the screen files (cmd.exe)",
    "Exit codes: 0 completed, 1 failed, 2 configuration missing, 3 usage shown.",
    "See the README of Kestrion.",
    "Report bugs to " KESTRION_BUG_ADDRESS ".",
};

}  // namespace

int main() {
  // Declared first because RunKestrion borrows the services by reference, so they must outlive the
  // call.
  std::unique_ptr<kestrion::DosServices> dos = kestrion::MakeWin32DosServices();
  // The run's result becomes the exit code, 0 to 3 as the help lists them.
  return kestrion::RunKestrion(*dos,
                               {.slash_options = true,
                                .help_lines = kHelpLines,
                                .plan_high_bytes = kestrion::HighBytes::kCodePage});
}
