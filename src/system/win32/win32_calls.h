// The Windows calls of the Windows back end, through one table that defaults
// to Windows itself. A test puts a table of its own in force to make a chosen
// call fail with a chosen Windows error, and so reaches every failure path of
// the back end as the simulated DOS does for the portable code. The back end
// calls win::CreateFileW and the rest, never Windows itself; GetLastError and
// SetLastError alone are Windows' own, since a failing entry answers through
// them.
#pragma once

#include <windows.h>

#include <aclapi.h>

namespace kestrion {

struct Win32Calls {
  decltype(&::CloseHandle) CloseHandle;
  decltype(&::CompareStringOrdinal) CompareStringOrdinal;
  decltype(&::CreateFileW) CreateFileW;
  decltype(&::CreateProcessW) CreateProcessW;
  decltype(&::DeleteFileW) DeleteFileW;
  decltype(&::DuplicateHandle) DuplicateHandle;
  decltype(&::FindClose) FindClose;
  decltype(&::FindFirstFileW) FindFirstFileW;
  decltype(&::FindNextFileW) FindNextFileW;
  decltype(&::FlushFileBuffers) FlushFileBuffers;
  decltype(&::FormatMessageW) FormatMessageW;
  decltype(&::FreeEnvironmentStringsW) FreeEnvironmentStringsW;
  decltype(&::GetCommandLineW) GetCommandLineW;
  decltype(&::GetConsoleCP) GetConsoleCP;
  decltype(&::GetConsoleMode) GetConsoleMode;
  decltype(&::GetConsoleOutputCP) GetConsoleOutputCP;
  decltype(&::GetConsoleScreenBufferInfo) GetConsoleScreenBufferInfo;
  decltype(&::GetCurrentProcess) GetCurrentProcess;
  decltype(&::GetEnvironmentStringsW) GetEnvironmentStringsW;
  decltype(&::GetExitCodeProcess) GetExitCodeProcess;
  decltype(&::GetFileAttributesW) GetFileAttributesW;
  decltype(&::GetFileInformationByHandle) GetFileInformationByHandle;
  decltype(&::GetFileType) GetFileType;
  decltype(&::GetFinalPathNameByHandleW) GetFinalPathNameByHandleW;
  decltype(&::GetFullPathNameW) GetFullPathNameW;
  decltype(&::GetSecurityDescriptorControl) GetSecurityDescriptorControl;
  decltype(&::GetSecurityInfo) GetSecurityInfo;
  decltype(&::GetStdHandle) GetStdHandle;
  decltype(&::GlobalMemoryStatusEx) GlobalMemoryStatusEx;
  decltype(&::LocalFree) LocalFree;
  decltype(&::LockFileEx) LockFileEx;
  decltype(&::MoveFileExW) MoveFileExW;
  decltype(&::MultiByteToWideChar) MultiByteToWideChar;
  decltype(&::PeekNamedPipe) PeekNamedPipe;
  decltype(&::ReadFile) ReadFile;
  decltype(&::SetConsoleMode) SetConsoleMode;
  decltype(&::SetConsoleTextAttribute) SetConsoleTextAttribute;
  decltype(&::SetEndOfFile) SetEndOfFile;
  decltype(&::SetErrorMode) SetErrorMode;
  decltype(&::SetFileAttributesW) SetFileAttributesW;
  decltype(&::SetFileInformationByHandle) SetFileInformationByHandle;
  decltype(&::SetFilePointerEx) SetFilePointerEx;
  decltype(&::SetSecurityInfo) SetSecurityInfo;
  decltype(&::Sleep) Sleep;
  decltype(&::UnlockFileEx) UnlockFileEx;
  decltype(&::WaitForSingleObject) WaitForSingleObject;
  decltype(&::WideCharToMultiByte) WideCharToMultiByte;
  decltype(&::WriteConsoleW) WriteConsoleW;
  decltype(&::WriteFile) WriteFile;
};

// Windows' own calls.
const Win32Calls& WindowsCalls();

// The table in force.
const Win32Calls& CurrentWin32Calls();

// Puts another table in force while it lives, for a test.
class ScopedWin32Calls {
 public:
  explicit ScopedWin32Calls(const Win32Calls& table);
  ~ScopedWin32Calls();
  ScopedWin32Calls(const ScopedWin32Calls&) = delete;
  ScopedWin32Calls& operator=(const ScopedWin32Calls&) = delete;

 private:
  const Win32Calls* previous_;
};

// Each call as Windows declares it, made through the table in force.
namespace win {
template <typename... A>
auto CloseHandle(A... a) { return CurrentWin32Calls().CloseHandle(a...); }
template <typename... A>
auto CompareStringOrdinal(A... a) { return CurrentWin32Calls().CompareStringOrdinal(a...); }
template <typename... A>
auto CreateFileW(A... a) { return CurrentWin32Calls().CreateFileW(a...); }
template <typename... A>
auto CreateProcessW(A... a) { return CurrentWin32Calls().CreateProcessW(a...); }
template <typename... A>
auto DeleteFileW(A... a) { return CurrentWin32Calls().DeleteFileW(a...); }
template <typename... A>
auto DuplicateHandle(A... a) { return CurrentWin32Calls().DuplicateHandle(a...); }
template <typename... A>
auto FindClose(A... a) { return CurrentWin32Calls().FindClose(a...); }
template <typename... A>
auto FindFirstFileW(A... a) { return CurrentWin32Calls().FindFirstFileW(a...); }
template <typename... A>
auto FindNextFileW(A... a) { return CurrentWin32Calls().FindNextFileW(a...); }
template <typename... A>
auto FlushFileBuffers(A... a) { return CurrentWin32Calls().FlushFileBuffers(a...); }
template <typename... A>
auto FormatMessageW(A... a) { return CurrentWin32Calls().FormatMessageW(a...); }
template <typename... A>
auto FreeEnvironmentStringsW(A... a) { return CurrentWin32Calls().FreeEnvironmentStringsW(a...); }
template <typename... A>
auto GetCommandLineW(A... a) { return CurrentWin32Calls().GetCommandLineW(a...); }
template <typename... A>
auto GetConsoleCP(A... a) { return CurrentWin32Calls().GetConsoleCP(a...); }
template <typename... A>
auto GetConsoleMode(A... a) { return CurrentWin32Calls().GetConsoleMode(a...); }
template <typename... A>
auto GetConsoleOutputCP(A... a) { return CurrentWin32Calls().GetConsoleOutputCP(a...); }
template <typename... A>
auto GetConsoleScreenBufferInfo(A... a) { return CurrentWin32Calls().GetConsoleScreenBufferInfo(a...); }
template <typename... A>
auto GetCurrentProcess(A... a) { return CurrentWin32Calls().GetCurrentProcess(a...); }
template <typename... A>
auto GetEnvironmentStringsW(A... a) { return CurrentWin32Calls().GetEnvironmentStringsW(a...); }
template <typename... A>
auto GetExitCodeProcess(A... a) { return CurrentWin32Calls().GetExitCodeProcess(a...); }
template <typename... A>
auto GetFileAttributesW(A... a) { return CurrentWin32Calls().GetFileAttributesW(a...); }
template <typename... A>
auto GetFileInformationByHandle(A... a) { return CurrentWin32Calls().GetFileInformationByHandle(a...); }
template <typename... A>
auto GetFileType(A... a) { return CurrentWin32Calls().GetFileType(a...); }
template <typename... A>
auto GetFinalPathNameByHandleW(A... a) { return CurrentWin32Calls().GetFinalPathNameByHandleW(a...); }
template <typename... A>
auto GetFullPathNameW(A... a) { return CurrentWin32Calls().GetFullPathNameW(a...); }
template <typename... A>
auto GetSecurityDescriptorControl(A... a) { return CurrentWin32Calls().GetSecurityDescriptorControl(a...); }
template <typename... A>
auto GetSecurityInfo(A... a) { return CurrentWin32Calls().GetSecurityInfo(a...); }
template <typename... A>
auto GetStdHandle(A... a) { return CurrentWin32Calls().GetStdHandle(a...); }
template <typename... A>
auto GlobalMemoryStatusEx(A... a) { return CurrentWin32Calls().GlobalMemoryStatusEx(a...); }
template <typename... A>
auto LocalFree(A... a) { return CurrentWin32Calls().LocalFree(a...); }
template <typename... A>
auto LockFileEx(A... a) { return CurrentWin32Calls().LockFileEx(a...); }
template <typename... A>
auto MoveFileExW(A... a) { return CurrentWin32Calls().MoveFileExW(a...); }
template <typename... A>
auto MultiByteToWideChar(A... a) { return CurrentWin32Calls().MultiByteToWideChar(a...); }
template <typename... A>
auto PeekNamedPipe(A... a) { return CurrentWin32Calls().PeekNamedPipe(a...); }
template <typename... A>
auto ReadFile(A... a) { return CurrentWin32Calls().ReadFile(a...); }
template <typename... A>
auto SetConsoleMode(A... a) { return CurrentWin32Calls().SetConsoleMode(a...); }
template <typename... A>
auto SetConsoleTextAttribute(A... a) { return CurrentWin32Calls().SetConsoleTextAttribute(a...); }
template <typename... A>
auto SetEndOfFile(A... a) { return CurrentWin32Calls().SetEndOfFile(a...); }
template <typename... A>
auto SetErrorMode(A... a) { return CurrentWin32Calls().SetErrorMode(a...); }
template <typename... A>
auto SetFileAttributesW(A... a) { return CurrentWin32Calls().SetFileAttributesW(a...); }
template <typename... A>
auto SetFileInformationByHandle(A... a) { return CurrentWin32Calls().SetFileInformationByHandle(a...); }
template <typename... A>
auto SetFilePointerEx(A... a) { return CurrentWin32Calls().SetFilePointerEx(a...); }
template <typename... A>
auto SetSecurityInfo(A... a) { return CurrentWin32Calls().SetSecurityInfo(a...); }
template <typename... A>
auto Sleep(A... a) { return CurrentWin32Calls().Sleep(a...); }
template <typename... A>
auto UnlockFileEx(A... a) { return CurrentWin32Calls().UnlockFileEx(a...); }
template <typename... A>
auto WaitForSingleObject(A... a) { return CurrentWin32Calls().WaitForSingleObject(a...); }
template <typename... A>
auto WideCharToMultiByte(A... a) { return CurrentWin32Calls().WideCharToMultiByte(a...); }
template <typename... A>
auto WriteConsoleW(A... a) { return CurrentWin32Calls().WriteConsoleW(a...); }
template <typename... A>
auto WriteFile(A... a) { return CurrentWin32Calls().WriteFile(a...); }
}  // namespace win

}  // namespace kestrion
