// One whole rotation of kestrn in this process, on a board in a real directory
// (drive C:), with kcommand (or the interpreter given) and the system-call table
// failing the call that the fault names; the console and the diagnostics are
// caught in files of their own.
#pragma once

#include <string>
#include <vector>

#include "support/faulty_syscalls.h"
#include "support/posix_test_services.h"

namespace kestrion::testing {

struct HostRun {
  int exit_code = -1;
  std::string console;
  std::string errors;
  // Every system call the run made, as the table records it.
  std::vector<std::string> log;
  // The descriptor that was the run's standard output, to tell its writes apart.
  int console_fd = -1;
};

HostRun RunRotationInProcess(const ScratchDirectory& board, SyscallFault fault,
                             const std::string& interpreter = KCOMMAND_PROGRAM);

}  // namespace kestrion::testing
