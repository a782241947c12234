#include "support/host_rotation.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "run/program.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion::testing {

HostRun RunRotationInProcess(const ScratchDirectory& board, SyscallFault fault,
                             const std::string& interpreter) {
  ScratchDirectory capture;
  HostRun run;
  int out = open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int err = open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  run.console_fd = out;
  PosixHostSetup setup;
  setup.arguments = {"C:\\KESTRN.CFG"};
  setup.environment = {"KESTRION_DRIVE_C=" + board.path(), "COMSPEC=" + interpreter};
  setup.terminal_path = "/nonexistent/terminal";
  setup.standard_output = out;
  setup.standard_error = err;
  // Nobody else holds the lock: a wait would only hide a fault.
  setup.lock_wait_ms = 0;
  {
    FaultySyscalls table(fault);
    std::unique_ptr<DosServices> dos = MakePosixDosServices(setup);
    run.exit_code = RunKestrion(*dos);
    dos.reset();
    run.log = table.Log();
  }
  close(out);
  close(err);
  run.console = capture.ReadFile("out").value();
  run.errors = capture.ReadFile("err").value();
  return run;
}

}  // namespace kestrion::testing
