#include "system/win32/win32_calls.h"

namespace kestrion {
namespace {

const Win32Calls* in_force = nullptr;

}  // namespace

const Win32Calls& WindowsCalls() {
  static const Win32Calls calls{
      .CloseHandle = ::CloseHandle,
      .CompareStringOrdinal = ::CompareStringOrdinal,
      .CreateFileW = ::CreateFileW,
      .CreateProcessW = ::CreateProcessW,
      .DeleteFileW = ::DeleteFileW,
      .DuplicateHandle = ::DuplicateHandle,
      .FindClose = ::FindClose,
      .FindFirstFileW = ::FindFirstFileW,
      .FindNextFileW = ::FindNextFileW,
      .FlushFileBuffers = ::FlushFileBuffers,
      .FormatMessageW = ::FormatMessageW,
      .FreeEnvironmentStringsW = ::FreeEnvironmentStringsW,
      .GetCommandLineW = ::GetCommandLineW,
      .GetConsoleCP = ::GetConsoleCP,
      .GetConsoleMode = ::GetConsoleMode,
      .GetConsoleOutputCP = ::GetConsoleOutputCP,
      .GetConsoleScreenBufferInfo = ::GetConsoleScreenBufferInfo,
      .GetCurrentProcess = ::GetCurrentProcess,
      .GetEnvironmentStringsW = ::GetEnvironmentStringsW,
      .GetExitCodeProcess = ::GetExitCodeProcess,
      .GetFileAttributesW = ::GetFileAttributesW,
      .GetFileInformationByHandle = ::GetFileInformationByHandle,
      .GetFileType = ::GetFileType,
      .GetFinalPathNameByHandleW = ::GetFinalPathNameByHandleW,
      .GetFullPathNameW = ::GetFullPathNameW,
      .GetSecurityDescriptorControl = ::GetSecurityDescriptorControl,
      .GetSecurityInfo = ::GetSecurityInfo,
      .GetStdHandle = ::GetStdHandle,
      .GlobalMemoryStatusEx = ::GlobalMemoryStatusEx,
      .LocalFree = ::LocalFree,
      .LockFileEx = ::LockFileEx,
      .MoveFileExW = ::MoveFileExW,
      .MultiByteToWideChar = ::MultiByteToWideChar,
      .PeekNamedPipe = ::PeekNamedPipe,
      .ReadFile = ::ReadFile,
      .SetConsoleMode = ::SetConsoleMode,
      .SetConsoleTextAttribute = ::SetConsoleTextAttribute,
      .SetEndOfFile = ::SetEndOfFile,
      .SetErrorMode = ::SetErrorMode,
      .SetFileAttributesW = ::SetFileAttributesW,
      .SetFileInformationByHandle = ::SetFileInformationByHandle,
      .SetFilePointerEx = ::SetFilePointerEx,
      .SetSecurityInfo = ::SetSecurityInfo,
      .Sleep = ::Sleep,
      .UnlockFileEx = ::UnlockFileEx,
      .WaitForSingleObject = ::WaitForSingleObject,
      .WideCharToMultiByte = ::WideCharToMultiByte,
      .WriteConsoleW = ::WriteConsoleW,
      .WriteFile = ::WriteFile,
  };
  return calls;
}

const Win32Calls& CurrentWin32Calls() { return in_force ? *in_force : WindowsCalls(); }

ScopedWin32Calls::ScopedWin32Calls(const Win32Calls& table) : previous_(in_force) {
  in_force = &table;
}

ScopedWin32Calls::~ScopedWin32Calls() { in_force = previous_; }

}  // namespace kestrion
