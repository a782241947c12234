#include "system/win32/win32_process.h"

#include <vector>

#include "system/win32/win32_calls.h"
#include "system/win32/win32_console.h"

namespace kestrion {
namespace {

constexpr int kStartAttempts = 3;

// A child that did not end with a code DOS could give: stopped by an exception
// (whose status is the exit code), or ended with a code beyond a byte.
constexpr std::uint16_t kStoppedChild = 0x01FF;

std::uint16_t DosReturnCode(DWORD exit_code) {
  return exit_code <= 0xFF ? static_cast<std::uint16_t>(exit_code) : kStoppedChild;
}

bool IsUsable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// A copy of a standard handle that the child can inherit; the handle itself when
// there is none to copy.
HANDLE InheritableCopy(HANDLE handle, std::vector<HANDLE>& copies) {
  if (!IsUsable(handle)) return handle;
  HANDLE copy;
  if (!win::DuplicateHandle(win::GetCurrentProcess(), handle, win::GetCurrentProcess(), &copy, 0,
                            TRUE, DUPLICATE_SAME_ACCESS)) {
    return handle;
  }
  copies.push_back(copy);
  return copy;
}

}  // namespace

DWORD RunWin32Program(const std::wstring& program, const std::wstring& command_tail,
                      HANDLE standard_output, HANDLE standard_error, ChildEnding& ending) {
  // The name on the command line is quoted (a name cannot hold a double
  // quote); the tail follows as it is.
  std::wstring command_line = L"\"" + program + L"\" " + command_tail;
  std::vector<HANDLE> copies;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritableCopy(win::GetStdHandle(STD_INPUT_HANDLE), copies);
  startup.hStdOutput = InheritableCopy(standard_output, copies);
  startup.hStdError = InheritableCopy(standard_error, copies);
  // Without a console to share, the interpreter runs with none: its output is
  // redirected anyway, and a hidden console per copy only costs time.
  DWORD flags = HasConsole() ? 0 : DETACHED_PROCESS;
  PROCESS_INFORMATION process{};
  // Wine's CreateProcess now and then fails with ERROR_INTERNAL_ERROR for no
  // cause of the caller's; that failure is the host's own, so the start is
  // tried again, a few times at most.
  BOOL started = FALSE;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    started = win::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                  flags, nullptr, nullptr, &startup, &process);
    error = started ? ERROR_SUCCESS : GetLastError();
    if (started || error != ERROR_INTERNAL_ERROR) break;
  }
  for (HANDLE copy : copies) win::CloseHandle(copy);
  if (!started) return error;
  win::CloseHandle(process.hThread);
  win::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  if (win::GetExitCodeProcess(process.hProcess, &exit_code)) {
    ending = {DosReturnCode(exit_code), exit_code};
  } else {
    ending = {kStoppedChild, std::nullopt};
  }
  win::CloseHandle(process.hProcess);
  return ERROR_SUCCESS;
}

}  // namespace kestrion
