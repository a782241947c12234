// The DOS services on Windows: the hosted DOS over the Win32 primitives.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "system/dos_services.h"
#include "system/hosted/hosted_dos_services.h"

namespace kestrion {

// What the back end is made from: normally the process's own command line and
// standard handles; tests give their own.
struct Win32HostSetup {
  std::wstring command_line;  // the whole line, the program's name first
  HANDLE standard_output = INVALID_HANDLE_VALUE;
  HANDLE standard_error = INVALID_HANDLE_VALUE;  // the display when there is no console
  int lock_wait_ms = 60000;  // how long LockForRun waits for another run's lock
};

std::unique_ptr<DosServices> MakeWin32DosServices();
std::unique_ptr<DosServices> MakeWin32DosServices(Win32HostSetup setup);

class Win32DosServices final : public HostedDosServices {
 public:
  explicit Win32DosServices(const Win32HostSetup& setup);
};

}  // namespace kestrion
