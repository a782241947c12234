// kestrn: installs the next screen set named by a configuration file.
#include "program.h"
#include "system/posix/posix_process.h"
#include "system/posix/posix_dos_services.h"

int main(int argc, char** argv, char** envp) {
  kestrion::OpenClosedStandardHandles();
  std::unique_ptr<kestrion::DosServices> dos = kestrion::MakePosixDosServices(argc, argv, envp);
  return kestrion::RunKestrion(*dos);
}
