// The DOS services on Windows: the hosted DOS over the Win32 primitives.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The program's text is UTF-8 here; a configuration is read in UTF-8 or in the
// ANSI code page, and rewritten in the form it had.
class Win32DosServices final : public HostedDosServices {
 public:
  explicit Win32DosServices(const Win32HostSetup& setup);

  TextForm GetTextForm(std::string_view first_bytes) override;
  TextForm SettleTextForm(TextForm form, const std::vector<std::string>& lines) override;
  std::optional<std::string> TextOfLine(TextForm form, std::string_view line) override;
  std::optional<std::string> LineOfText(TextForm form, std::string_view text) override;
};

}  // namespace kestrion
