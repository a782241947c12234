// kestrn.exe: installs the next screen set named by a configuration file.
#include <array>
#include <string_view>

#include "run/program.h"
#include "system/win32/win32_dos_services.h"

namespace {

constexpr std::array<std::string_view, 8> kHelpLines = {
    "Options, each the whole command line:",
    "  /? or --help  show this screen",
    "  --version     show the version",
    "Environment:",
    "  COMSPEC  the interpreter that copies the screen files (cmd.exe)",
    "Exit codes: 0 completed, 1 failed, 2 configuration missing, 3 usage shown.",
    "See the README of Kestrion.",
    "Report bugs to " KESTRION_BUG_ADDRESS ".",
};

}  // namespace

int main() {
  std::unique_ptr<kestrion::DosServices> dos = kestrion::MakeWin32DosServices();
  return kestrion::RunKestrion(*dos,
                               {.slash_question_shows_usage = true, .help_lines = kHelpLines});
}
