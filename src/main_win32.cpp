// kestrn.exe: installs the next screen set named by a configuration file.
#include "program.h"
#include "system/win32/win32_dos_services.h"

int main() {
  std::unique_ptr<kestrion::DosServices> dos = kestrion::MakeWin32DosServices();
  return kestrion::RunKestrion(*dos, {.slash_question_shows_usage = true});
}
