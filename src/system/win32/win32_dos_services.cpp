#include "system/win32/win32_dos_services.h"

#include <aclapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "errors/diagnostics.h"
#include "system/short_names.h"
#include "system/win32/win32_console.h"
#include "system/win32/win32_errors.h"
#include "system/win32/win32_text.h"
#include "text/ascii_case.h"

namespace kestrion {
namespace {

constexpr std::uint32_t kMostParagraphs = 0xFFFF;
// DOS gives out handles from 5 on; 0 to 4 are the standard devices.
constexpr FileHandle kFirstHandle = 5;
// Deleting is shared as well: a file that this run or a waiting one holds open
// can still be renamed, and so replaced by a new one.
constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsOrdinaryFile(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                        FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The attribute bits that a listing shows of an ordinary file.
std::uint8_t DosAttributesOf(DWORD attributes) {
  std::uint8_t bits = 0;
  if (attributes & FILE_ATTRIBUTE_READONLY) bits |= dos_attribute::kReadOnly;
  if (attributes & FILE_ATTRIBUTE_ARCHIVE) bits |= dos_attribute::kArchive;
  return bits;
}

// What tells one file from another on a host: its volume and its number there.
struct FileId {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> FileIdOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// An open that reads nothing, and so never meets another open's sharing.
HANDLE OpenForItsInformation(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, kSharing, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// The path from the drive or share on; empty when Windows cannot make it.
std::wstring FullPathOf(const std::wstring& path) {
  std::wstring full;
  if (DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr); needed > 0) {
    full.resize(needed);
    DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    full.resize(length < needed ? length : 0);
  }
  return full;
}

// Whether the path names the open file; a path with nothing there names none.
DWORD CheckPathNamesFile(const std::wstring& path, HANDLE file, bool& names_it) {
  names_it = false;
  std::optional<FileId> id = FileIdOf(file);
  if (!id) return GetLastError();
  HANDLE named = OpenForItsInformation(path);
  if (named == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
  }
  std::optional<FileId> named_id = FileIdOf(named);
  DWORD error = named_id ? ERROR_SUCCESS : GetLastError();
  CloseHandle(named);
  names_it = named_id == id;
  return error;
}

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

// The same text for every name of one file: its volume and number, by which
// long and short names, any case and any detour of the path are one. A file
// that cannot be opened even for that is known by its full path in capitals.
std::string IdentityOf(const std::wstring& path) {
  HANDLE file = OpenForItsInformation(path);
  if (file != INVALID_HANDLE_VALUE) {
    std::optional<FileId> id = FileIdOf(file);
    CloseHandle(file);
    if (id) {
      char text[32];
      std::snprintf(text, sizeof text, "%08lX:%08lX%08lX", id->volume, id->index_high,
                    id->index_low);
      return text;
    }
  }
  std::wstring full = FullPathOf(path);
  if (full.empty()) full = path;
  std::wstring capitals(full.size(), L'\0');
  int length = static_cast<int>(full.size());
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.data(), length, capitals.data(),
                    length, nullptr, nullptr, 0) == 0) {
    capitals = full;
  }
  return Utf8Of(capitals);
}

bool IsUsable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// A copy of a standard handle that the child can inherit; the handle itself when
// there is none to copy.
HANDLE InheritableCopy(HANDLE handle, std::vector<HANDLE>& copies) {
  if (!IsUsable(handle)) return handle;
  HANDLE copy;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return handle;
  }
  copies.push_back(copy);
  return copy;
}

// The names of a case-insensitive environment as DOS shows them: in capitals.
std::string WithNameInCapitals(std::string entry) {
  std::size_t end = entry.find('=');
  if (end == std::string::npos) end = entry.size();
  for (std::size_t i = 0; i < end; ++i) {
    entry[i] = ToUpperAscii(entry[i]);
  }
  return entry;
}

// A character device that has nothing more to give: a pipe whose writer has gone
// and that holds no byte; any character device that is not a console (the null
// device above all).
bool InputHasEnded(HANDLE handle, DWORD type) {
  DWORD mode;
  if (type == FILE_TYPE_CHAR) return !GetConsoleMode(handle, &mode);
  DWORD available = 0;
  if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return false;
  return GetLastError() == ERROR_BROKEN_PIPE;
}

// A child that did not end with a code DOS could give: stopped by an exception
// (whose status is the exit code), or ended with a code beyond a byte.
constexpr std::uint16_t kStoppedChild = 0x01FF;

std::uint16_t DosReturnCode(DWORD exit_code) {
  return exit_code <= 0xFF ? static_cast<std::uint16_t>(exit_code) : kStoppedChild;
}

constexpr int kNameAttempts = 100;
// The ending of a set-aside screen file's name; ".old" is an old configuration's
// that a replacement put aside (and, failing twice, left there).
constexpr std::wstring_view kSetAsideEnding = L".set";

// A name that no file is likely to have, beginning with a dot so that it never
// passes for a DOS name: ".kestrn-" and eight hexadecimal digits.
std::wstring RandomName(std::wstring_view ending) {
  static std::random_device random;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
  std::wstring name = L".kestrn-";
  for (const char* digit = digits; *digit; ++digit) name += static_cast<wchar_t>(*digit);
  return name += ending;
}

// Up to and including the last separator, or the drive's colon; empty for a bare name.
std::wstring DirectoryOf(const std::wstring& path) {
  std::size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return std::wstring();
}

// The path of the file that a handle has open, links followed, in the form the
// other services take (without the "\\?\" of Windows' answer); nothing when
// Windows gives none with a drive letter or a share.
std::optional<std::wstring> FinalPathOf(HANDLE file) {
  DWORD needed = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
  if (needed == 0) return std::nullopt;
  std::wstring path(needed, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, path.data(), needed, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= needed) return std::nullopt;
  path.resize(length);
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

// The new file is no more open to others than the old one: it gets the old
// one's access list. Its owner is the user who runs the program, since only a
// privilege lets a file be given away. Where there is no access list to copy
// (a file system without one), the new file has what its directory gives.
void CopyAccessList(HANDLE from, HANDLE to) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  // A list that takes nothing from the directory stays so.
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  what |= (control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                        : UNPROTECTED_DACL_SECURITY_INFORMATION;
  SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, list, nullptr);
  LocalFree(descriptor);
}

// The attributes that a replacement takes from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The old file's attributes for the new one; a file where there was none gets
// what Create gives a new file. A file that became read-only, or a directory
// put there, since the replacement was made is not replaced.
DWORD TakeOldAttributes(HANDLE file, const std::wstring& target_path) {
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  DWORD old = GetFileAttributesW(target_path.c_str());
  if (old != INVALID_FILE_ATTRIBUTES) {
    if (old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return ERROR_ACCESS_DENIED;
    attributes = old & kKeptAttributes;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  }
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  basic.FileAttributes = attributes;
  if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
  return ERROR_SUCCESS;
}

// Not named by the SDK headers for the Windows versions the program runs on.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// Windows 10 on NTFS puts a file in another's place in one step even while
// that one is open (with deleting shared), when asked to rename the POSIX way.
// Older Windows, other file systems and Wine refuse to be asked.
bool RenameOverOpenFile(HANDLE file, const std::wstring& target_path) {
  // A rename by handle takes the name in Windows' own form: "\??\" and the full path.
  std::wstring full = FullPathOf(target_path);
  if (full.empty() || full.starts_with(L"\\\\.\\")) return false;
  std::wstring name;
  if (full.starts_with(L"\\\\?\\")) {
    name = L"\\??\\" + full.substr(4);
  } else if (full.starts_with(L"\\\\")) {
    name = L"\\??\\UNC\\" + full.substr(2);
  } else {
    name = L"\\??\\" + full;
  }
  std::size_t name_bytes = name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // The flags take the place of ReplaceIfExists at the start of the record.
  DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, name.c_str(), name_bytes + sizeof(wchar_t));
  return SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                    static_cast<DWORD>(buffer.size()));
}

// Where a file that is open cannot be replaced (Wine, Windows before 10, file
// systems other than NTFS), the old file is first put aside under a name of
// its own, then the new one takes its name, and the old one goes once its last
// handle is closed. For that moment the name leads to no file; when the new
// file cannot take the name, the old one gets it back (failing even that, it
// stays beside under the name it was put aside with).
DWORD MoveOverOpenFile(const std::wstring& new_path, const std::wstring& target_path) {
  std::wstring aside;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; error != ERROR_SUCCESS && attempt < kNameAttempts; ++attempt) {
    aside = DirectoryOf(target_path) + RandomName(L".old");
    error = MoveFileExW(target_path.c_str(), aside.c_str(), 0) ? ERROR_SUCCESS : GetLastError();
    if (error != ERROR_SUCCESS && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return error;
    }
  }
  if (error != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
  if (!MoveFileExW(new_path.c_str(), target_path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
    MoveFileExW(aside.c_str(), target_path.c_str(), 0);
    return error;
  }
  DeleteFileW(aside.c_str());
  return ERROR_SUCCESS;
}

// Puts the written file in the old one's place, flushed first and with the old
// one's attributes; gives up the handle. When it fails the old file stays.
DWORD PutInPlace(HANDLE file, const std::wstring& new_path, const std::wstring& target_path) {
  DWORD error = FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
  if (error == ERROR_SUCCESS) error = TakeOldAttributes(file, target_path);
  bool in_place = error == ERROR_SUCCESS && RenameOverOpenFile(file, target_path);
  CloseHandle(file);
  if (error != ERROR_SUCCESS || in_place) return error;
  if (MoveFileExW(new_path.c_str(), target_path.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return ERROR_SUCCESS;
  }
  error = GetLastError();
  // Refused because the old file is open (by this run's lock, above all).
  DWORD old = GetFileAttributesW(target_path.c_str());
  if (error != ERROR_ACCESS_DENIED || old == INVALID_FILE_ATTRIBUTES ||
      (old & FILE_ATTRIBUTE_DIRECTORY)) {
    return error;
  }
  return MoveOverOpenFile(new_path, target_path);
}

// The system's own words for an error code, as one line.
std::string WindowsMessage(DWORD error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length ? BytesFromWideOrQuestionMarks(std::wstring_view(text, length)) : "";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(error) : message;
}

}  // namespace

std::unique_ptr<DosServices> MakeWin32DosServices() {
  Win32HostSetup setup;
  setup.command_line = GetCommandLineW();
  setup.standard_output = GetStdHandle(STD_OUTPUT_HANDLE);
  setup.standard_error = GetStdHandle(STD_ERROR_HANDLE);
  return MakeWin32DosServices(std::move(setup));
}

std::unique_ptr<DosServices> MakeWin32DosServices(Win32HostSetup setup) {
  return std::make_unique<Win32DosServices>(std::move(setup));
}

Win32DosServices::Win32DosServices(Win32HostSetup setup) : setup_(std::move(setup)) {
  // A failing device makes the service fail, as the call-out answering "ignore"
  // does on DOS: no box asks the user what to do.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

Win32DosServices::~Win32DosServices() {
  for (auto& [number, file] : files_) {
    if (file.saved_console_mode) SetConsoleMode(file.handle, *file.saved_console_mode);
    CloseHandle(file.handle);
    // A new file never put in place was never any file's content.
    if (file.replacement) DeleteFileW(file.replacement->new_path.c_str());
  }
  for (HANDLE lock : locks_) CloseHandle(lock);
}

DosVersion Win32DosServices::GetVersion() { return {5, 0}; }

std::uint32_t Win32DosServices::LargestMemoryBlock() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return kMostParagraphs;
  // What can still be committed is what an allocation can get.
  unsigned long long available = std::min(status.ullAvailVirtual, status.ullAvailPageFile);
  return static_cast<std::uint32_t>(std::min<unsigned long long>(available / 16, kMostParagraphs));
}

MemoryAnswer Win32DosServices::ClaimTextMemory(std::size_t) { return MemoryAnswer::kGranted; }

void Win32DosServices::WriteCharacter(std::uint8_t byte) {
  if (!IsUsable(setup_.standard_output)) return;
  DWORD written;
  WriteFile(setup_.standard_output, &byte, 1, &written, nullptr);
}

std::string Win32DosServices::GetCommandTail() {
  return BytesFromWideOrQuestionMarks(CommandTailOf(setup_.command_line));
}

std::vector<std::string> Win32DosServices::GetEnvironment() {
  std::vector<std::string> environment;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return environment;
  for (const wchar_t* entry = block; *entry; entry += std::wstring_view(entry).size() + 1) {
    // Entries from "=" on are the current directories of the drives, no variables.
    if (*entry == L'=') continue;
    environment.push_back(WithNameInCapitals(BytesFromWideOrQuestionMarks(entry)));
  }
  FreeEnvironmentStringsW(block);
  return environment;
}

std::string Win32DosServices::SubjectOf(FileHandle handle) {
  const OpenFile* file = Find(handle);
  return file ? file->path : std::string();
}

DosStatus Win32DosServices::FailWindows(DWORD windows_error) {
  WindowsFailure failure = MapWindowsError(windows_error);
  if (failure.critical) {
    return FailCritical(failure.code, failure.critical_code, WindowsMessage(windows_error));
  }
  return Fail(failure.code, WindowsMessage(windows_error));
}

DosStatus Win32DosServices::FailLastError() { return FailWindows(GetLastError()); }

Win32DosServices::OpenFile* Win32DosServices::Find(FileHandle handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? nullptr : &it->second;
}

FileHandle Win32DosServices::AddFile(OpenFile file) {
  FileHandle number = kFirstHandle;
  while (files_.count(number)) ++number;
  files_[number] = std::move(file);
  return number;
}

DosStatus Win32DosServices::OpenWide(const std::wstring& path, DWORD access, DWORD disposition,
                                     FileHandle& handle) {
  // Windows refuses to write a read-only file, but not to an administrator under
  // every file system; DOS refuses it to everyone.
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (access & GENERIC_WRITE) &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    return Fail(dos_code::kAccessDenied);
  }
  // A file made anew is opened without emptying an existing one: only a file
  // that the open handle shows may be written is emptied.
  bool create = disposition == CREATE_ALWAYS;
  HANDLE opened = CreateFileW(path.c_str(), access, kSharing, nullptr,
                              create ? OPEN_ALWAYS : disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return FailLastError();
  bool existed = create && GetLastError() == ERROR_ALREADY_EXISTS;
  DWORD type = GetFileType(opened);
  if (type == FILE_TYPE_DISK) {
    // The name was looked at a moment before; what the handle has open decides
    // (through a link, or with another file put there meanwhile, it may differ).
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD error = GetFileInformationByHandle(opened, &info) ? ERROR_SUCCESS : GetLastError();
    DWORD refused = FILE_ATTRIBUTE_DIRECTORY;
    if (access & GENERIC_WRITE) refused |= FILE_ATTRIBUTE_READONLY;
    // Windows makes no file anew over a hidden or system one.
    if (existed) refused |= FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (error == ERROR_SUCCESS && (info.dwFileAttributes & refused)) error = ERROR_ACCESS_DENIED;
    if (error == ERROR_SUCCESS && existed) {
      // As a file made anew: empty, with the archive attribute alone.
      FILE_BASIC_INFO basic{};  // times of 0 stay as they are
      basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
      if (!SetEndOfFile(opened) ||
          !SetFileInformationByHandle(opened, FileBasicInfo, &basic, sizeof basic)) {
        error = GetLastError();
      }
    }
    if (error != ERROR_SUCCESS) {
      CloseHandle(opened);
      return error == ERROR_ACCESS_DENIED ? Fail(dos_code::kAccessDenied) : FailWindows(error);
    }
  }
  handle = AddFile(OpenFile{opened, type, std::nullopt, std::nullopt, {}});
  return DosStatus::Success();
}

DosStatus Win32DosServices::Open(std::string_view path, AccessMode mode, FileHandle& handle) {
  BeginService(path);
  std::optional<std::wstring> wide = WideFromBytes(path);
  if (!wide) return Fail(dos_code::kFileNotFound);
  DWORD access = mode == AccessMode::kRead ? GENERIC_READ : GENERIC_WRITE;
  DosStatus status = OpenWide(*wide, access, OPEN_EXISTING, handle);
  if (!status.failed) files_[handle].path = std::string(path);
  return status;
}

DosStatus Win32DosServices::Create(std::string_view path, FileHandle& handle) {
  BeginService(path);
  std::optional<std::wstring> wide = WideFromBytes(path);
  if (!wide) return Fail(dos_code::kPathNotFound);
  DosStatus status = OpenWide(*wide, GENERIC_WRITE, CREATE_ALWAYS, handle);
  if (!status.failed) files_[handle].path = std::string(path);
  return status;
}

DosStatus Win32DosServices::GetDeviceInformation(FileHandle handle, std::uint16_t& info) {
  BeginService(SubjectOf(handle));
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (file->type == FILE_TYPE_DISK) {
    info = 0;
    return DosStatus::Success();
  }
  info = device_info::kCharacterDevice;
  if (!InputHasEnded(file->handle, file->type)) info |= device_info::kInputNotEnded;
  return DosStatus::Success();
}

DosStatus Win32DosServices::SetRawMode(FileHandle handle) {
  BeginService(SubjectOf(handle));
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (!file->saved_console_mode) file->saved_console_mode = EnterRawConsoleMode(file->handle);
  return DosStatus::Success();
}

DosStatus Win32DosServices::SeekFromStart(FileHandle handle, std::uint32_t offset) {
  BeginService(SubjectOf(handle));
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  // A device has no position; DOS accepts the seek and nothing happens.
  if (file->type != FILE_TYPE_DISK) return DosStatus::Success();
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(file->handle, distance, nullptr, FILE_BEGIN)) return FailLastError();
  return DosStatus::Success();
}

DosStatus Win32DosServices::Read(FileHandle handle, std::uint8_t* buffer, std::size_t size,
                                 std::size_t& count) {
  BeginService(SubjectOf(handle));
  count = 0;
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  DWORD got = 0;
  if (!ReadFile(file->handle, buffer, static_cast<DWORD>(size), &got, nullptr)) {
    // A pipe whose writer has gone has simply come to its end.
    if (GetLastError() != ERROR_BROKEN_PIPE) return FailLastError();
  }
  count = got;
  return DosStatus::Success();
}

DosStatus Win32DosServices::Write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                                  std::size_t& count) {
  BeginService(SubjectOf(handle));
  count = 0;
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (size == 0) {
    if (file->type == FILE_TYPE_DISK && !SetEndOfFile(file->handle)) return FailLastError();
    return DosStatus::Success();
  }
  while (count < size) {
    DWORD written = 0;
    BOOL ok = WriteFile(file->handle, data + count, static_cast<DWORD>(size - count), &written,
                        nullptr);
    count += written;
    if (!ok) {
      DWORD error = GetLastError();
      // A full disk takes what fits; the caller sees the shorter count.
      if (IsDiskFull(error)) return DosStatus::Success();
      return FailWindows(error);
    }
    if (written == 0) break;
  }
  return DosStatus::Success();
}

DosStatus Win32DosServices::Close(FileHandle handle) {
  BeginService(SubjectOf(handle));
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  OpenFile closing = *file;
  files_.erase(handle);
  if (closing.saved_console_mode) SetConsoleMode(closing.handle, *closing.saved_console_mode);
  BOOL closed = CloseHandle(closing.handle);
  DWORD error = GetLastError();
  // A new file closed without being put in place is gone with its handle.
  if (closing.replacement) DeleteFileW(closing.replacement->new_path.c_str());
  if (!closed) return FailWindows(error);
  return DosStatus::Success();
}

DosStatus Win32DosServices::FindFirst(std::string_view pattern, FindArea& area) {
  BeginService(pattern);
  area = FindArea{};
  std::string complete = CompleteSearchPattern(pattern);
  PathParts parts = SplitPath(complete);
  area.search.directory = std::string(parts.directory);
  area.search.name_template = MakeNameTemplate(parts.last);
  std::optional<std::wstring> directory = WideFromBytes(parts.directory);
  if (!directory) return Fail(dos_code::kPathNotFound);

  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((*directory + L"*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A directory without a single entry (a drive's root can be one).
    if (error == ERROR_FILE_NOT_FOUND) return Fail(dos_code::kNoMoreFiles);
    return FailWindows(error);
  }
  // The names are taken now, in directory order; whether each is still there and
  // still an ordinary file is asked when the listing reaches it.
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // The short name the file system gives, or the name itself when it is one.
    const wchar_t* name = entry.cAlternateFileName[0] ? entry.cAlternateFileName : entry.cFileName;
    std::optional<std::string> bytes = BytesFromWide(name);
    if (!bytes) continue;
    std::optional<std::string> short_name = ShortNameOf(*bytes);
    if (short_name && MatchesTemplate(area.search.name_template, *short_name)) {
      area.search.entries.push_back(*short_name);
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return StepListing(area);
}

DosStatus Win32DosServices::FindNext(FindArea& area) {
  BeginService(area.search.directory);
  return StepListing(area);
}

DosStatus Win32DosServices::StepListing(FindArea& area) {
  area.found_name.clear();
  area.found_attributes = 0;
  area.found_identity.clear();
  while (area.search.next_entry < area.search.entries.size()) {
    const std::string& name = area.search.entries[area.search.next_entry++];
    // A file deleted since the listing began is gone from it, as from a DOS
    // directory.
    std::optional<std::wstring> path = WideFromBytes(area.search.directory + name);
    if (!path) continue;
    DWORD attributes = GetFileAttributesW(path->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && IsOrdinaryFile(attributes)) {
      area.found_name = name;
      area.found_attributes = DosAttributesOf(attributes);
      area.found_identity = IdentityOf(*path);
      return DosStatus::Success();
    }
  }
  return Fail(dos_code::kNoMoreFiles);
}

DosStatus Win32DosServices::ResolveDeletableFile(std::string_view path, std::wstring& wide,
                                                 DWORD& attributes) {
  std::optional<std::wstring> converted = WideFromBytes(path);
  if (!converted) return Fail(dos_code::kFileNotFound);
  wide = std::move(*converted);
  attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailLastError();
  // DOS deletes ordinary files only: a hidden or system file is never the
  // program's to delete, as on every other host.
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                    FILE_ATTRIBUTE_SYSTEM)) {
    return Fail(dos_code::kAccessDenied);
  }
  return DosStatus::Success();
}

DosStatus Win32DosServices::Delete(std::string_view path) {
  BeginService(path);
  std::wstring wide;
  DWORD attributes = 0;
  if (DosStatus status = ResolveDeletableFile(path, wide, attributes); status.failed) return status;
  if (!DeleteFileW(wide.c_str())) return FailLastError();
  return DosStatus::Success();
}

constexpr int kStartAttempts = 3;
// The byte that the run's lock covers, and how often a held lock is asked for again.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockRetryMs = 20;

DosStatus Win32DosServices::Execute(std::string_view program, std::string_view command_tail) {
  BeginService(program);
  std::optional<std::wstring> wide_program = WideFromBytes(program);
  if (!wide_program) return Fail(dos_code::kFileNotFound);
  // A NUL would end the command line early and so run another command.
  std::optional<std::wstring> wide_tail = WideFromBytes(command_tail);
  if (!wide_tail) return Fail(dos_code::kInvalidFunction);
  DWORD attributes = GetFileAttributesW(wide_program->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailLastError();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(dos_code::kAccessDenied);

  // The program is named exactly, never searched for; its name on the command
  // line is quoted (a name cannot hold a double quote), the tail follows as it is.
  std::wstring command_line = L"\"" + *wide_program + L"\" " + *wide_tail;
  std::vector<HANDLE> copies;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritableCopy(GetStdHandle(STD_INPUT_HANDLE), copies);
  startup.hStdOutput = InheritableCopy(setup_.standard_output, copies);
  startup.hStdError = InheritableCopy(setup_.standard_error, copies);
  // Without a console to share, the interpreter runs with none: its output is
  // redirected anyway, and a hidden console per copy only costs time.
  DWORD flags = HasConsole() ? 0 : DETACHED_PROCESS;
  PROCESS_INFORMATION process{};
  // Wine's CreateProcess now and then fails with ERROR_INTERNAL_ERROR for no
  // cause of the caller's; that failure is the host's own, so the start is
  // tried again, a few times at most.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    started = CreateProcessW(wide_program->c_str(), command_line.data(), nullptr, nullptr, TRUE,
                             flags, nullptr, nullptr, &startup, &process);
    error = started ? 0 : GetLastError();
    if (started || error != ERROR_INTERNAL_ERROR) break;
  }
  for (HANDLE copy : copies) CloseHandle(copy);
  if (!started) return FailWindows(error);
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  child_return_code_ = GetExitCodeProcess(process.hProcess, &exit_code) ? DosReturnCode(exit_code)
                                                                         : kStoppedChild;
  CloseHandle(process.hProcess);
  return DosStatus::Success();
}

std::uint16_t Win32DosServices::GetChildReturnCode() { return child_return_code_; }

DosStatus Win32DosServices::LockForRun(FileHandle handle, std::string_view path,
                                       bool& still_named) {
  BeginService(SubjectOf(handle));
  still_named = false;
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (file->type != FILE_TYPE_DISK) return Fail(dos_code::kInvalidFunction);
  std::optional<std::wstring> wide = WideFromBytes(path);
  if (!wide) return Fail(dos_code::kFileNotFound);
  // The lock is taken through a handle of its own on the same open file, which
  // keeps the lock when the caller closes its handle; the child never gets it.
  HANDLE lock;
  if (!DuplicateHandle(GetCurrentProcess(), file->handle, GetCurrentProcess(), &lock, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return FailLastError();
  }
  // Windows enforces a lock on the bytes it covers, so it covers one byte far
  // beyond any data: a run that waits can still read the file, and so can others.
  OVERLAPPED place{};
  place.Offset = kLockOffsetLow;
  place.OffsetHigh = kLockOffsetHigh;
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(setup_.lock_wait_ms, 0));
  while (!LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
    DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION || GetTickCount64() >= deadline) {
      CloseHandle(lock);
      return error == ERROR_LOCK_VIOLATION ? Fail(dos_code::kLockViolation) : FailWindows(error);
    }
    Sleep(kLockRetryMs);
  }

  // Another run may have put a new file in place while this one waited.
  bool names_it = false;
  DWORD error = CheckPathNamesFile(*wide, lock, names_it);
  if (error == ERROR_SUCCESS && names_it) {
    locks_.push_back(lock);
    still_named = true;
    return DosStatus::Success();
  }
  UnlockFileEx(lock, 0, 1, 0, &place);
  CloseHandle(lock);
  return error == ERROR_SUCCESS ? DosStatus::Success() : FailWindows(error);
}

DosStatus Win32DosServices::CreateReplacement(std::string_view path, FileHandle& handle) {
  BeginService(path);
  std::optional<std::wstring> wide = WideFromBytes(path);
  if (!wide) return Fail(dos_code::kPathNotFound);
  Replacement replacement;
  HANDLE old = CreateFileW(wide->c_str(), READ_CONTROL, kSharing, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (old == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return FailWindows(error);
    // Something there that leads nowhere (a link to a file that is gone) is
    // no file to replace, nor a free name.
    if (GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) {
      return Fail(dos_code::kAccessDenied);
    }
    replacement.target_path = *wide;
  } else {
    // Only an ordinary file that may be written is replaced, as Open refuses
    // the rest for writing.
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD error = ERROR_ACCESS_DENIED;
    if (GetFileType(old) == FILE_TYPE_DISK) {
      error = GetFileInformationByHandle(old, &info) ? ERROR_SUCCESS : GetLastError();
    }
    if (error == ERROR_SUCCESS &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
      error = ERROR_ACCESS_DENIED;
    }
    if (error != ERROR_SUCCESS) {
      CloseHandle(old);
      return FailWindows(error);
    }
    // Through a link the file it leads to is replaced, and the link stays.
    replacement.target_path = FinalPathOf(old).value_or(*wide);
  }

  std::wstring directory = DirectoryOf(replacement.target_path);
  HANDLE created = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; created == INVALID_HANDLE_VALUE && attempt < kNameAttempts; ++attempt) {
    replacement.new_path = directory + RandomName(L".tmp");
    // Written only through this handle, and renamed through it when it can be.
    created = CreateFileW(replacement.new_path.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC,
                          kSharing, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (old != INVALID_HANDLE_VALUE) {
    if (created != INVALID_HANDLE_VALUE) CopyAccessList(old, created);
    CloseHandle(old);
  }
  if (created == INVALID_HANDLE_VALUE) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
               ? Fail(dos_code::kAccessDenied)
               : FailWindows(error);
  }
  handle = AddFile(
      OpenFile{created, FILE_TYPE_DISK, std::nullopt, std::move(replacement), std::string(path)});
  return DosStatus::Success();
}

DosStatus Win32DosServices::CommitReplacement(FileHandle handle) {
  BeginService(SubjectOf(handle));
  OpenFile* file = Find(handle);
  if (!file || !file->replacement) return Fail(dos_code::kInvalidHandle);
  OpenFile committing = std::move(*file);
  files_.erase(handle);
  const Replacement& replacement = *committing.replacement;
  // The name must still lead to the file this run locked: an editor that saved
  // it by rename meanwhile keeps its file.
  if (!locks_.empty() && NamesAnotherFile(committing.path)) {
    CloseHandle(committing.handle);
    DeleteFileW(replacement.new_path.c_str());
    return Fail(dos_code::kSharingViolation,
                "replaced during the run by another file, which is left as it is");
  }
  DWORD error = PutInPlace(committing.handle, replacement.new_path, replacement.target_path);
  if (error != ERROR_SUCCESS) {
    DeleteFileW(replacement.new_path.c_str());
    return FailWindows(error);
  }
  return DosStatus::Success();
}

DosStatus Win32DosServices::DiscardReplacement(FileHandle handle) {
  BeginService(SubjectOf(handle));
  OpenFile* file = Find(handle);
  if (!file || !file->replacement) return Fail(dos_code::kInvalidHandle);
  OpenFile discarding = std::move(*file);
  files_.erase(handle);
  CloseHandle(discarding.handle);
  if (!DeleteFileW(discarding.replacement->new_path.c_str())) return FailLastError();
  return DosStatus::Success();
}

bool Win32DosServices::NamesAnotherFile(std::string_view path) {
  std::optional<std::wstring> wide = WideFromBytes(path);
  if (!wide) return false;
  // A name that leads to no file any more gets the new one, as it would without a run.
  HANDLE named = OpenForItsInformation(*wide);
  if (named == INVALID_HANDLE_VALUE) return false;
  std::optional<FileId> id = FileIdOf(named);
  CloseHandle(named);
  return id && std::none_of(locks_.begin(), locks_.end(),
                            [&](HANDLE lock) { return FileIdOf(lock) == id; });
}

DosStatus Win32DosServices::GetIdentity(std::string_view path, std::string& identity) {
  BeginService(path);
  std::optional<std::wstring> wide = WideFromBytes(path);
  if (!wide) return Fail(dos_code::kFileNotFound);
  HANDLE file = OpenForItsInformation(*wide);
  if (file == INVALID_HANDLE_VALUE) return FailLastError();
  bool disk_file = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  identity = disk_file ? IdentityOf(*wide) : "device " + ToUpperAscii(path);
  return DosStatus::Success();
}

DosStatus Win32DosServices::CheckProgram(std::string_view program) {
  BeginService(program);
  std::optional<std::wstring> wide = WideFromBytes(program);
  if (!wide) return Fail(dos_code::kFileNotFound);
  HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, kSharing, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailLastError();
  std::string refusal;
  BY_HANDLE_FILE_INFORMATION info{};
  unsigned char start[2] = {};
  DWORD got = 0;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    refusal = "a device";
  } else if (!GetFileInformationByHandle(file, &info)) {
    DWORD error = GetLastError();
    CloseHandle(file);
    return FailWindows(error);
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    refusal = "a directory";
  } else if (!ReadFile(file, start, sizeof start, &got, nullptr)) {
    got = 0;
  }
  CloseHandle(file);
  if (!refusal.empty()) return Fail(dos_code::kAccessDenied, refusal);
  // CreateProcess starts a program by its name and its header alike.
  std::string name = ToUpperAscii(program);
  if (!(name.ends_with(".EXE") || name.ends_with(".COM")) || got < 2 || start[0] != 'M' ||
      start[1] != 'Z') {
    return Fail(dos_code::kInvalidFormat, "no program: not an .exe or .com file that Windows starts");
  }
  return DosStatus::Success();
}

DosStatus Win32DosServices::SetAside(std::string_view path, std::string& aside_path) {
  BeginService(path);
  std::wstring wide;
  DWORD attributes = 0;
  // What Delete would refuse is not set aside either.
  if (DosStatus status = ResolveDeletableFile(path, wide, attributes); status.failed) return status;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::wstring aside = DirectoryOf(wide) + RandomName(kSetAsideEnding);
    if (!MoveFileExW(wide.c_str(), aside.c_str(), 0)) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return FailWindows(error);
    }
    // Hidden, so that no listing takes it by a short name the file system gives
    // it; a file that cannot be goes back.
    if (!SetFileAttributesW(aside.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
      DWORD error = GetLastError();
      MoveFileExW(aside.c_str(), wide.c_str(), 0);
      return FailWindows(error);
    }
    aside_path = BytesFromWideOrQuestionMarks(aside);
    set_aside_[aside_path] = {aside, wide, attributes};
    return DosStatus::Success();
  }
  return Fail(dos_code::kAccessDenied);
}

DosStatus Win32DosServices::PutBack(std::string_view aside_path, std::string_view path) {
  BeginService(path);
  auto it = set_aside_.find(std::string(aside_path));
  if (it == set_aside_.end()) return Fail(dos_code::kFileNotFound);
  const SetAsideFile& file = it->second;
  if (GetFileAttributesW(file.path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return Fail(dos_code::kAccessDenied);
  }
  // Shown again first: a file left hidden under the screen's name would be
  // neither listed nor replaced by a later run.
  SetFileAttributesW(file.aside_path.c_str(), file.attributes == 0 ? FILE_ATTRIBUTE_NORMAL
                                                                   : file.attributes);
  if (!MoveFileExW(file.aside_path.c_str(), file.path.c_str(), 0)) return FailLastError();
  set_aside_.erase(it);
  return DosStatus::Success();
}

DosStatus Win32DosServices::RemoveSetAside(std::string_view directory) {
  BeginService(directory);
  std::optional<std::wstring> wide = WideFromBytes(directory);
  if (!wide) return Fail(dos_code::kPathNotFound);
  WIN32_FIND_DATAW found;
  HANDLE search =
      FindFirstFileW((*wide + L".kestrn-*" + std::wstring(kSetAsideEnding)).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? DosStatus::Success()
                                                                         : FailWindows(error);
  }
  std::vector<std::wstring> names;
  do {
    std::wstring_view name = found.cFileName;
    bool digits = name.size() == 20 &&
                  std::all_of(name.begin() + 8, name.begin() + 16, [](wchar_t c) {
                    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
                  });
    if (digits && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(name);
  } while (FindNextFileW(search, &found));
  DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return FailWindows(error);
  for (const std::wstring& name : names) {
    std::wstring path = *wide + name;
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      return FailLastError();
    }
    set_aside_.erase(BytesFromWideOrQuestionMarks(path));
  }
  return DosStatus::Success();
}

void Win32DosServices::WriteDisplay(std::string_view text) {
  WriteDisplayText(setup_.standard_error, text);
}

std::string Win32DosServices::HostPathOf(std::string_view) { return ""; }

void Win32DosServices::WriteDiagnostic(std::string_view line) {
  if (IsUsable(setup_.standard_error)) WriteAllBytes(setup_.standard_error, ShownDiagnostic(line, HighBytes::kCodePage) + "\r\n");
}

}  // namespace kestrion
