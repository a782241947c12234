#include "system/win32/win32_dos_services.h"

#include "system/win32/win32_calls.h"
#include "system/win32/win32_host_primitives.h"
#include "system/win32/win32_text.h"

namespace kestrion {

Win32DosServices::Win32DosServices(const Win32HostSetup& setup)
    : HostedDosServices(std::make_unique<Win32HostPrimitives>(setup)) {}

TextForm Win32DosServices::GetTextForm(std::string_view first_bytes) {
  return TextFormOfStart(first_bytes);
}

TextForm Win32DosServices::SettleTextForm(TextForm form, const std::vector<std::string>& lines) {
  return form == TextForm::kCodePage ? TextFormOfUnmarkedLines(lines) : form;
}

std::optional<std::string> Win32DosServices::TextOfLine(TextForm form, std::string_view line) {
  return TextOfFileLine(form, line);
}

std::optional<std::string> Win32DosServices::LineOfText(TextForm form, std::string_view text) {
  return FileLineOfText(form, text);
}

std::unique_ptr<DosServices> MakeWin32DosServices() {
  Win32HostSetup setup;
  setup.command_line = win::GetCommandLineW();
  setup.standard_output = win::GetStdHandle(STD_OUTPUT_HANDLE);
  setup.standard_error = win::GetStdHandle(STD_ERROR_HANDLE);
  return MakeWin32DosServices(std::move(setup));
}

std::unique_ptr<DosServices> MakeWin32DosServices(Win32HostSetup setup) {
  return std::make_unique<Win32DosServices>(setup);
}

}  // namespace kestrion
