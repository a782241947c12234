#include "system/win32/win32_errors.h"

#include <windows.h>

#include "system/win32/win32_calls.h"
#include "system/win32/win32_text.h"

namespace kestrion {
namespace {

WindowsFailure Dos(DosErrorCode code) { return {code, false, 0}; }

// After the call-out has answered "ignore" the service still fails; its code is
// the extended error that DOS gives for that critical code.
WindowsFailure Critical(std::uint8_t critical_code) {
  return {static_cast<DosErrorCode>(dos_code::kWriteProtected + critical_code), true,
          critical_code};
}

// Windows kept DOS's extended error codes: up to here they mean what they meant
// there (the network codes from 32h on included).
constexpr unsigned long kLastDosCode = 0x58;

// Codes that not every SDK's headers name.
constexpr unsigned long kVirusInfected = 225;
constexpr unsigned long kVirusDeleted = 226;
constexpr unsigned long kElevationRequired = 740;

}  // namespace

WindowsFailure MapWindowsError(unsigned long windows_error) {
  switch (windows_error) {
    // The one low code that Windows gave another meaning.
    case ERROR_OUTOFMEMORY:
      return Dos(dos_code::kInsufficientMemory);
    // A wildcard in a directory, or a file on the way, as DOS reports them.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME:
      return Dos(dos_code::kPathNotFound);
    // Outside a write (which reports fewer bytes instead) a disk with no room
    // for a new file is a full disk all the same.
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Dos(dos_code::kDiskFull);
    case ERROR_ALREADY_EXISTS:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD:
    case kElevationRequired:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_CANT_ACCESS_FILE:
    case kVirusInfected:
    case kVirusDeleted:
      return Dos(dos_code::kAccessDenied);
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_INVALID_EXE_SIGNATURE:
    case ERROR_EXE_MARKED_INVALID:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return Dos(dos_code::kInvalidFormat);
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NO_SYSTEM_RESOURCES:
      return Dos(dos_code::kInsufficientMemory);
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:
      return Critical(critical_code::kDriveNotReady);
    case ERROR_UNRECOGNIZED_MEDIA:
      return Critical(7);  // bad media type
    case ERROR_FILE_CORRUPT:
    case ERROR_DISK_CORRUPT:
      return Critical(4);  // data error
    default:
      break;
  }
  // The device failures for which DOS calls out its critical-error handler.
  if (windows_error >= dos_code::kWriteProtected && windows_error <= dos_code::kGeneralFailure) {
    return Critical(static_cast<std::uint8_t>(windows_error - dos_code::kWriteProtected));
  }
  if (windows_error != 0 && windows_error <= kLastDosCode) {
    return Dos(static_cast<DosErrorCode>(windows_error));
  }
  return Critical(critical_code::kGeneralFailure);
}

std::string WithInsertsFilled(std::string_view message, std::string_view word) {
  std::string filled;
  std::size_t i = 0;
  while (i < message.size()) {
    if (message[i] != '%' || i + 1 >= message.size() || message[i + 1] < '1' ||
        message[i + 1] > '9') {
      filled += message[i++];
      continue;
    }
    i += 2;
    if (i < message.size() && message[i] >= '0' && message[i] <= '9') ++i;
    if (i < message.size() && message[i] == '!') {
      std::size_t end = message.find('!', i + 1);
      if (end != std::string_view::npos) i = end + 1;
    }
    filled += word;
  }
  return filled;
}

std::string WindowsErrorWords(unsigned long windows_error, std::string_view insert_word) {
  wchar_t* text = nullptr;
  // FormatMessage leaves the inserts as they stand (otherwise it would read
  // arguments that nobody gave); they are filled here.
  DWORD length = win::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, windows_error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      length ? WithInsertsFilled(BytesFromWideOrQuestionMarks(std::wstring_view(text, length)),
                                 insert_word)
             : "";
  if (text) win::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(windows_error) : message;
}

bool IsDiskFull(unsigned long windows_error) {
  return windows_error == ERROR_DISK_FULL || windows_error == ERROR_HANDLE_DISK_FULL;
}

}  // namespace kestrion
