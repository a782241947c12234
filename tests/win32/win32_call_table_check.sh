#!/bin/sh
# Lists every Windows call made outside the table of Windows calls, in the
# sources of the Windows back end: a call that bypasses the table is one that
# the fault sweep cannot fail.
#
#   win32_call_table_check.sh TABLE_HEADER DIRECTORY...
#
# The functions looked for are the table's own entries (read from TABLE_HEADER)
# and the calls below that it has no entry for yet; win::NAME, a member's .NAME
# or ->NAME, comments and strings do not count. GetLastError and SetLastError
# are Windows' own by design (a failing entry answers through them), and the
# table's own files (win32_calls.h and .cpp) call Windows by design and are
# not read.
# Exit 0 when there is none, 1 with each offending line, 2 on a usage error.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 TABLE_HEADER DIRECTORY..." >&2
  exit 2
fi
header=$1
shift

# Windows calls that the back end might make, whether the table has an entry
# for them or not yet: one without an entry needs one first.
others='CreateFileA CreateFile2 OpenFile ReadFileEx WriteFileEx SetFilePointer
GetFileSize GetFileSizeEx GetFileInformationByHandleEx GetFileAttributesA
GetFileAttributesExW SetFileAttributesA SetFileTime GetFileTime DeleteFileA
MoveFileW MoveFileA MoveFileExA MoveFileWithProgressW ReplaceFileW ReplaceFileA
CopyFileW CopyFileA CopyFileExW CopyFile2 CreateHardLinkW CreateSymbolicLinkW
CreateDirectoryW CreateDirectoryA RemoveDirectoryW RemoveDirectoryA
FindFirstFileA FindFirstFileExW FindNextFileA GetShortPathNameW GetLongPathNameW
GetFullPathNameA GetFinalPathNameByHandleA GetCurrentDirectoryW SetCurrentDirectoryW
GetTempPathW GetTempFileNameW GetDiskFreeSpaceExW GetVolumeInformationW
GetVolumeInformationByHandleW GetDriveTypeW LockFile UnlockFile DeviceIoControl
CreatePipe CreateNamedPipeW ConnectNamedPipe CreateProcessA CreateProcessAsUserW
ShellExecuteW ShellExecuteExW WinExec TerminateProcess ExitProcess OpenProcess
GetProcessId WaitForMultipleObjects WaitForSingleObjectEx SleepEx CreateEventW
CreateThread CreateMutexW ReleaseMutex SetHandleInformation GetHandleInformation
SetStdHandle AllocConsole AttachConsole FreeConsole GetConsoleWindow ReadConsoleW
ReadConsoleA WriteConsoleA ReadConsoleInputW PeekConsoleInputW FlushConsoleInputBuffer
GetNumberOfConsoleInputEvents SetConsoleCP SetConsoleOutputCP SetConsoleCursorPosition
FillConsoleOutputCharacterW FillConsoleOutputAttribute SetConsoleCtrlHandler
GetEnvironmentVariableW SetEnvironmentVariableW GetEnvironmentStringsA
ExpandEnvironmentStringsW GetCommandLineA CommandLineToArgvW GetModuleFileNameW
GetModuleHandleW LoadLibraryW LoadLibraryExW GetProcAddress FreeLibrary
GetACP GetOEMCP GetCPInfo GetCPInfoExW GetSystemTime GetLocalTime
GetSystemTimeAsFileTime GetTickCount GetTickCount64 QueryPerformanceCounter
GlobalMemoryStatus VirtualAlloc VirtualFree HeapAlloc HeapFree LocalAlloc
GlobalAlloc GlobalFree SetThreadErrorMode GetErrorMode
GetNamedSecurityInfoW SetNamedSecurityInfoW GetFileSecurityW SetFileSecurityW
GetSecurityDescriptorDacl SetSecurityDescriptorDacl InitializeSecurityDescriptor
OpenProcessToken GetTokenInformation GetUserNameW GetComputerNameW'

# The table's entries: the members "decltype(&::Name) Name;" of struct Win32Calls.
entries=$(awk '
  /^struct Win32Calls \{/ { inside = 1; next }
  inside && /^\};/ { inside = 0 }
  inside && match($0, /decltype\(&::[A-Za-z0-9_]+\)/) { print substr($0, RSTART + 12, RLENGTH - 13) }
' "$header")
if [ -z "$entries" ]; then
  echo "$header: no entry of struct Win32Calls found" >&2
  exit 2
fi
# The scan and its report, the same for every host's table.
. "$(dirname "$0")/../shared/call_table_scan.sh"
report="call(s) outside the table of Windows calls ($header):"
report="$report call win::Name, adding an entry where there is none"
list_calls_outside_table "$entries $others" '::' win32_calls "$report" "$@"
