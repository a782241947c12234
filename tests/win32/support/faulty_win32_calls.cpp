/*
 * Fills a Win32Calls table with instances of Call, one for each entry, and puts it in force
 * through scope_. The constructor sets up a fresh Plan before the table is installed, since the
 * entries are plain function pointers and find their state only through the global plan. Each call
 * describes its arguments, is logged and counted by IsPlanned, and then either returns its own
 * failure value or goes on to WindowsCalls(). The count runs over calls of every name together, so
 * the number to plan for is a position in the log, from 1.
 */
#include "support/faulty_win32_calls.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <type_traits>
#include <utility>

namespace kestrion::testing {
namespace {

// One run's state. Calls of all names share the count, which equals the length of the log once
// IsPlanned has counted a call.
struct Plan {
  Win32Fault fault;
  std::size_t calls = 0;
  std::vector<std::string> log;
};

// Null while no FaultyWin32Calls lives. Call uses it unchecked, so the table's entries may run
// only between TableFor and the destructor.
Plan* plan = nullptr;

// A call's name, as a template argument.
template <std::size_t N>
struct Name {
  // N counts the closing NUL, which is copied too, so text can be read as an ordinary C string.
  constexpr Name(const char (&name)[N]) { std::copy_n(name, N, text); }
  char text[N];
};

// Works by UTF-16 unit, so a character outside the basic plane gives two question marks. The text
// must not be null; Describe checks that first.
std::string Narrow(const wchar_t* text) {
  std::string narrow;
  for (; *text; ++text) narrow += *text < 0x80 ? static_cast<char>(*text) : '?';
  return narrow;
}

// The paths a call is given (its first two arguments, where they are names)
// and the handle it works on (its first).
template <typename T>
void Describe(std::string& logged, std::size_t position, T value) {
  // The type must match exactly: a writable LPWSTR buffer is passed over, as its contents may not
  // be set before the call. For MoveFileExW both paths are logged.
  if constexpr (std::is_same_v<T, LPCWSTR>) {
    if (position < 2 && value) logged += " " + Narrow(value);
  } else if constexpr (std::is_same_v<T, HANDLE>) {
    if (position == 0) logged += " " + LoggedHandle(value);
  }
}

// Counts and logs the call; whether it is the one to fail, once the change
// planned before it is made.
bool IsPlanned(std::string logged) {
  // Logged before the decision, so a call that is made to fail appears in the log as well.
  plan->log.push_back(std::move(logged));
  ++plan->calls;
  // The count is already at least 1 here, so a planned 0 never matches. With nth_call 3 and
  // and_nth_call 5, calls 3 and 5 fail; with before_call set too, call 3 makes the change and
  // reaches Windows, and only call 5 fails.
  if (plan->calls == plan->fault.and_nth_call) return true;
  if (plan->calls != plan->fault.nth_call) return false;
  if (plan->fault.before_call) {
    plan->fault.before_call();
    return false;
  }
  return true;
}

// Failure gives what Windows answers when the call fails; nullptr for a call
// that cannot fail.
template <auto Member, Name Label, auto Failure, typename R, typename... A>
R WINAPI Call(A... arguments) {
  std::string logged = Label.text;
  // The comma fold below runs from left to right, so position is the index of the argument being
  // described.
  std::size_t position = 0;
  (Describe(logged, position++, arguments), ...);
  bool fails = IsPlanned(std::move(logged));
  // An entry with nullptr is still counted and logged, but goes on to Windows even when it is the
  // planned one, which uses up that number.
  if constexpr (!std::is_same_v<decltype(Failure), std::nullptr_t>) {
    if (fails) {
      // Windows is not called at all, so output arguments keep what the caller put in them. The
      // error is set last, so that GetLastError gives it right after the return.
      SetLastError(plan->fault.error);
      return Failure();
    }
  }
  if constexpr (std::is_same_v<R, HANDLE>) {
    // The handle a call gives, for the calls made on it later.
    HANDLE handle = (WindowsCalls().*Member)(arguments...);
    // Adds to this call's own line, which must still be the last: before_call must make no calls
    // through this table. A failure planned above returns earlier and so has no " = " part.
    plan->log.back() += " = " + LoggedHandle(handle);
    return handle;
  } else {
    return (WindowsCalls().*Member)(arguments...);
  }
}

// The function pointer's value is unused; its type alone lets the compiler deduce R and A, so that
// Call gets exactly the signature of the entry it replaces.
template <auto Member, Name Label, auto Failure, typename R, typename... A>
void EnterAs(Win32Calls& table, R(WINAPI*)(A...)) {
  table.*Member = &Call<Member, Label, Failure, R, A...>;
}

template <auto Member, Name Label, auto Failure>
void Enter(Win32Calls& table) {
  EnterAs<Member, Label, Failure>(table, WindowsCalls().*Member);
}

// Starts as a copy, so an entry without a line below would go straight to Windows, neither counted
// nor logged. The failure value must be the one callers test for: INVALID_HANDLE_VALUE for
// CreateFileW, for example, not null.
Win32Calls FaultyTable() {
  Win32Calls table = WindowsCalls();
  Enter<&Win32Calls::CloseHandle, Name{"CloseHandle"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::CompareStringOrdinal, Name{"CompareStringOrdinal"}, [] { return 0; }>(table);
  Enter<&Win32Calls::CreateFileW, Name{"CreateFileW"}, [] { return INVALID_HANDLE_VALUE; }>(table);
  Enter<&Win32Calls::CreateProcessW, Name{"CreateProcessW"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::DeleteFileW, Name{"DeleteFileW"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::DuplicateHandle, Name{"DuplicateHandle"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::FindClose, Name{"FindClose"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::FindFirstFileW, Name{"FindFirstFileW"}, [] { return INVALID_HANDLE_VALUE; }>(
      table);
  Enter<&Win32Calls::FindNextFileW, Name{"FindNextFileW"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::FlushFileBuffers, Name{"FlushFileBuffers"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::FormatMessageW, Name{"FormatMessageW"}, [] { return 0u; }>(table);
  Enter<&Win32Calls::FreeEnvironmentStringsW, Name{"FreeEnvironmentStringsW"},
        [] { return FALSE; }>(table);
  Enter<&Win32Calls::GetCommandLineW, Name{"GetCommandLineW"}, nullptr>(table);
  Enter<&Win32Calls::GetConsoleCP, Name{"GetConsoleCP"}, [] { return 0u; }>(table);
  Enter<&Win32Calls::GetConsoleMode, Name{"GetConsoleMode"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::GetConsoleOutputCP, Name{"GetConsoleOutputCP"}, [] { return 0u; }>(table);
  Enter<&Win32Calls::GetConsoleScreenBufferInfo, Name{"GetConsoleScreenBufferInfo"},
        [] { return FALSE; }>(table);
  Enter<&Win32Calls::GetCurrentProcess, Name{"GetCurrentProcess"}, nullptr>(table);
  Enter<&Win32Calls::GetEnvironmentStringsW, Name{"GetEnvironmentStringsW"},
        [] { return nullptr; }>(table);
  Enter<&Win32Calls::GetExitCodeProcess, Name{"GetExitCodeProcess"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::GetFileAttributesW, Name{"GetFileAttributesW"},
        [] { return INVALID_FILE_ATTRIBUTES; }>(table);
  Enter<&Win32Calls::GetFileInformationByHandle, Name{"GetFileInformationByHandle"},
        [] { return FALSE; }>(table);
  // Windows also gives this value for a file whose type it does not know; callers tell the two
  // apart by the last error, so the planned error must not be 0.
  Enter<&Win32Calls::GetFileType, Name{"GetFileType"},
        [] { return static_cast<DWORD>(FILE_TYPE_UNKNOWN); }>(table);
  Enter<&Win32Calls::GetFinalPathNameByHandleW, Name{"GetFinalPathNameByHandleW"},
        [] { return 0u; }>(table);
  Enter<&Win32Calls::GetFullPathNameW, Name{"GetFullPathNameW"}, [] { return 0u; }>(table);
  Enter<&Win32Calls::GetSecurityDescriptorControl, Name{"GetSecurityDescriptorControl"},
        [] { return FALSE; }>(table);
  // This function returns its error code instead of leaving it in the last error. The lambda reads
  // plan when called, so the one table serves later plans too.
  Enter<&Win32Calls::GetSecurityInfo, Name{"GetSecurityInfo"}, [] { return plan->fault.error; }>(
      table);
  Enter<&Win32Calls::GetStdHandle, Name{"GetStdHandle"}, [] { return INVALID_HANDLE_VALUE; }>(
      table);
  Enter<&Win32Calls::GlobalMemoryStatusEx, Name{"GlobalMemoryStatusEx"}, [] { return FALSE; }>(
      table);
  Enter<&Win32Calls::LocalFree, Name{"LocalFree"}, nullptr>(table);
  Enter<&Win32Calls::LockFileEx, Name{"LockFileEx"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::MoveFileExW, Name{"MoveFileExW"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::MultiByteToWideChar, Name{"MultiByteToWideChar"}, [] { return 0; }>(table);
  Enter<&Win32Calls::PeekNamedPipe, Name{"PeekNamedPipe"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::ReadFile, Name{"ReadFile"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::SetConsoleMode, Name{"SetConsoleMode"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::SetConsoleTextAttribute, Name{"SetConsoleTextAttribute"},
        [] { return FALSE; }>(table);
  Enter<&Win32Calls::SetEndOfFile, Name{"SetEndOfFile"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::SetErrorMode, Name{"SetErrorMode"}, nullptr>(table);
  Enter<&Win32Calls::SetFileAttributesW, Name{"SetFileAttributesW"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::SetFileInformationByHandle, Name{"SetFileInformationByHandle"},
        [] { return FALSE; }>(table);
  Enter<&Win32Calls::SetFilePointerEx, Name{"SetFilePointerEx"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::SetSecurityInfo, Name{"SetSecurityInfo"}, [] { return plan->fault.error; }>(
      table);
  Enter<&Win32Calls::Sleep, Name{"Sleep"}, nullptr>(table);
  Enter<&Win32Calls::UnlockFileEx, Name{"UnlockFileEx"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::WaitForSingleObject, Name{"WaitForSingleObject"}, [] { return WAIT_FAILED; }>(
      table);
  Enter<&Win32Calls::WideCharToMultiByte, Name{"WideCharToMultiByte"}, [] { return 0; }>(table);
  Enter<&Win32Calls::WriteConsoleW, Name{"WriteConsoleW"}, [] { return FALSE; }>(table);
  Enter<&Win32Calls::WriteFile, Name{"WriteFile"}, [] { return FALSE; }>(table);
  return table;
}

// Must name the same calls that FaultyTable enters with nullptr.
const std::set<std::string> kCannotFail = {"GetCommandLineW", "GetCurrentProcess", "LocalFree",
                                           "SetErrorMode", "Sleep"};

// The counting table, with the plan it follows.
const Win32Calls& TableFor(Win32Fault fault) {
  // Set before scope_ is built from the returned table. The table itself is made once, as it holds
  // nothing of the plan.
  plan = new Plan{fault, 0, {}};
  static const Win32Calls table = FaultyTable();
  return table;
}

}  // namespace

FaultyWin32Calls::FaultyWin32Calls(Win32Fault fault) : scope_(TableFor(fault)) {}

FaultyWin32Calls::~FaultyWin32Calls() {
  // scope_ is destroyed only after this body, so no call may come through the table in between.
  // References from Log() end here.
  delete plan;
  plan = nullptr;
}

const std::vector<std::string>& FaultyWin32Calls::Log() const { return plan->log; }

// The name ends at the first space: "LocalFree #1A4 = #0" gives "LocalFree". Without a space, find
// gives npos and the whole text is the name.
bool CanFail(const std::string& logged_call) {
  return !kCannotFail.count(logged_call.substr(0, logged_call.find(' ')));
}

std::string LoggedHandle(HANDLE handle) {
  // Room enough: "#", at most 16 digits for 64 bits, and the NUL. A null handle gives "#0".
  char text[32];
  std::snprintf(text, sizeof text, "#%llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
  return text;
}

}  // namespace kestrion::testing
