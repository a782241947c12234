#include "system/win32/win32_dos_services.h"

#include "system/win32/win32_host_primitives.h"

namespace kestrion {

Win32DosServices::Win32DosServices(const Win32HostSetup& setup)
    : HostedDosServices(std::make_unique<Win32HostPrimitives>(setup)) {}

std::unique_ptr<DosServices> MakeWin32DosServices() {
  Win32HostSetup setup;
  setup.command_line = GetCommandLineW();
  setup.standard_output = GetStdHandle(STD_OUTPUT_HANDLE);
  setup.standard_error = GetStdHandle(STD_ERROR_HANDLE);
  return MakeWin32DosServices(std::move(setup));
}

std::unique_ptr<DosServices> MakeWin32DosServices(Win32HostSetup setup) {
  return std::make_unique<Win32DosServices>(setup);
}

}  // namespace kestrion
