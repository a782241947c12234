#include "system/win32/win32_host_primitives.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "errors/diagnostics.h"
#include "system/hosted/hidden_names.h"
#include "system/short_names.h"
#include "system/win32/win32_calls.h"
#include "system/win32/win32_console.h"
#include "system/win32/win32_dos_services.h"
#include "system/win32/win32_errors.h"
#include "system/win32/win32_process.h"
#include "system/win32/win32_text.h"
#include "system/ascii_case.h"

namespace kestrion {
namespace {

constexpr std::uint32_t kMostParagraphs = 0xFFFF;
// Deleting is shared as well: a file that this run or a waiting one holds open
// can still be renamed, and so replaced by a new one.
constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Windows enforces a lock on the bytes it covers, so the run's lock covers one
// byte far beyond any data: a run that waits can still read the file, and so
// can others.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr const char* kReadOnlyReason = "read-only (its read-only attribute is set)";

HANDLE HandleOf(HostFile file) { return reinterpret_cast<HANDLE>(file); }
HostFile FileOf(HANDLE handle) { return reinterpret_cast<HostFile>(handle); }

bool IsUsable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// The insert word names what the failed call was about, for a message text
// that has a place for it.
HostFault FaultOfWindows(DWORD windows_error, std::string_view insert_word = "the file") {
  WindowsFailure failure = MapWindowsError(windows_error);
  HostFault fault{failure.code, std::nullopt, WindowsErrorWords(windows_error, insert_word)};
  if (failure.critical) fault.critical = failure.critical_code;
  return fault;
}

HostFault FaultOfLastError() { return FaultOfWindows(GetLastError()); }

// What kind of file a handle has open; a type that cannot be told is a
// failure, never a device (a configuration read as one would be rewritten empty).
bool TypeKnown(HANDLE handle, DWORD& type) {
  type = win::GetFileType(handle);
  return type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// The same text for every name of one file: its volume and number, by which
// long and short names, any case and any detour of the path are one.
std::string IdentityText(const BY_HANDLE_FILE_INFORMATION& info) {
  char text[32];
  std::snprintf(text, sizeof text, "%08lX:%08lX%08lX", info.dwVolumeSerialNumber,
                info.nFileIndexHigh, info.nFileIndexLow);
  return text;
}

// An open that reads nothing, and so never meets another open's sharing.
HANDLE OpenForItsInformation(const std::wstring& path) {
  return win::CreateFileW(path.c_str(), 0, kSharing, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether the name itself is a symbolic link or a junction; other reparse
// points (a drive's root under Wine, files kept elsewhere) are what they show.
bool IsLink(const std::wstring& path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = win::FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  win::FindClose(search);
  return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
         found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

// The directory part (up to and including the last separator, or a drive's
// colon) and the name after it.
void SplitHostPath(std::string_view path, std::string& directory, std::string& name) {
  std::size_t separator = path.find_last_of("\\/");
  std::size_t start = separator != std::string_view::npos ? separator + 1
                      : path.size() >= 2 && path[1] == ':' ? 2
                                                           : 0;
  directory = std::string(path.substr(0, start));
  name = std::string(path.substr(start));
}

// A character device that has nothing more to give: a pipe whose writer has gone
// and that holds no byte; any character device that is not a console (the null
// device above all).
bool InputHasEnded(HANDLE handle, DWORD type) {
  DWORD mode;
  if (type == FILE_TYPE_CHAR) return !win::GetConsoleMode(handle, &mode);
  DWORD available = 0;
  if (win::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return false;
  return GetLastError() == ERROR_BROKEN_PIPE;
}

// The names of a case-insensitive environment as DOS shows them: in capitals.
std::string WithNameInCapitals(std::string entry) {
  std::size_t end = entry.find('=');
  if (end == std::string::npos) end = entry.size();
  for (std::size_t i = 0; i < end; ++i) entry[i] = ToUpperAscii(entry[i]);
  return entry;
}

}  // namespace

Win32HostPrimitives::Win32HostPrimitives(const Win32HostSetup& setup)
    : command_line_(setup.command_line),
      standard_output_(setup.standard_output),
      standard_error_(setup.standard_error),
      lock_wait_ms_(std::max(setup.lock_wait_ms, 0)) {
  // A failing device makes the service fail, as the call-out answering "ignore"
  // does on DOS: no box asks the user what to do.
  win::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

Win32HostPrimitives::~Win32HostPrimitives() {
  for (auto& [handle, mode] : saved_modes_) win::SetConsoleMode(handle, mode);
  for (auto& [handle, made] : new_files_) DiscardWin32NewFile(made);
}

HostFault Win32HostPrimitives::Examine(std::string_view path, HostEntry& entry) {
  entry = HostEntry{};
  entry.host_path = std::string(path);
  SplitHostPath(path, entry.directory, entry.name);
  // A path with no form in Windows' names (a NUL, bytes that are no UTF-8)
  // names nothing, and no file can be made under it.
  std::optional<std::wstring> wide = WideFromBytes(path);
  if (!wide) return NoFault();
  // The name itself, links not followed.
  DWORD attributes = win::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? NoFault() : FaultOfWindows(error);
  }
  entry.link = IsLink(*wide, attributes);
  // What it leads to, by a handle of its own.
  HANDLE file = OpenForItsInformation(*wide);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (entry.link && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
      entry.kind = EntryKind::kDanglingLink;
      return NoFault();
    }
    // Gone since the name was looked at, or a device with nothing behind it.
    if (error == ERROR_FILE_NOT_FOUND) {
      entry.link = false;
      return NoFault();
    }
    // A console is opened only for reading or writing.
    file =
        win::CreateFileW(wide->c_str(), GENERIC_READ, kSharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FaultOfWindows(error);
  }
  DWORD type;
  if (!TypeKnown(file, type)) {
    DWORD error = GetLastError();
    win::CloseHandle(file);
    return FaultOfWindows(error);
  }
  if (type != FILE_TYPE_DISK) {
    win::CloseHandle(file);
    // NUL, CON and the like lead wherever Windows keeps the device.
    entry.kind = EntryKind::kDevice;
    entry.checked_at_open = false;
    return NoFault();
  }
  BY_HANDLE_FILE_INFORMATION info{};
  bool known = win::GetFileInformationByHandle(file, &info) != 0;
  DWORD error = GetLastError();
  win::CloseHandle(file);
  if (!known) return FaultOfWindows(error);
  DWORD found = info.dwFileAttributes;
  entry.kind = (found & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kDirectory : EntryKind::kFile;
  entry.read_only = (found & FILE_ATTRIBUTE_READONLY) != 0;
  entry.hidden = (found & FILE_ATTRIBUTE_HIDDEN) != 0;
  entry.system = (found & FILE_ATTRIBUTE_SYSTEM) != 0;
  entry.archive = (found & FILE_ATTRIBUTE_ARCHIVE) != 0;
  entry.identity = IdentityText(info);
  return NoFault();
}

HostFault Win32HostPrimitives::LookUp(std::string_view dos_path, HostEntry& entry) {
  return Examine(dos_path, entry);
}

HostFault Win32HostPrimitives::LookUpDirectory(std::string_view dos_directory,
                                               std::string& host_directory) {
  if (!WideFromBytes(dos_directory)) return FaultOf(dos_code::kPathNotFound);
  host_directory = std::string(dos_directory);
  return NoFault();
}

HostFault Win32HostPrimitives::LookUpListed(const std::string& host_directory,
                                            const ListedName& listed, HostEntry& entry) {
  return Examine(JoinPath(host_directory, listed.host_name), entry);
}

// Windows finds the names that can be one name without wildcards as fast in a
// read of the whole directory, so only_name is not needed.
HostFault Win32HostPrimitives::ReadDirectory(const std::string& host_directory, std::string_view,
                                             std::vector<ListedName>& names) {
  std::optional<std::wstring> directory = WideFromBytes(host_directory);
  if (!directory) return FaultOf(dos_code::kPathNotFound);
  WIN32_FIND_DATAW found;
  HANDLE search = win::FindFirstFileW((*directory + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A directory without a single entry (a drive's root can be one).
    return error == ERROR_FILE_NOT_FOUND ? NoFault() : FaultOfWindows(error);
  }
  do {
    // Empty when the file system gives no short name, or it is no valid UTF-16.
    std::string alternate = BytesFromWide(found.cAlternateFileName).value_or(std::string());
    // A name that is no valid UTF-16 is reached by its short name.
    std::string name = BytesFromWide(found.cFileName).value_or(alternate);
    if (name.empty()) continue;
    // The short name the file system gives, or the name itself when it is one.
    std::string short_name =
        ShortNameOf(alternate.empty() ? name : alternate).value_or(std::string());
    names.push_back({std::move(name), std::move(short_name)});
  } while (win::FindNextFileW(search, &found));
  DWORD error = GetLastError();
  win::FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return FaultOfWindows(error);
  return NoFault();
}

HostFault Win32HostPrimitives::Open(const HostEntry& seen, OpenIntent intent, HostFile& file) {
  std::optional<std::wstring> wide = WideFromBytes(seen.host_path);
  if (!wide) return FaultOf(dos_code::kPathNotFound);
  bool existing = seen.kind != EntryKind::kMissing;
  DWORD access = intent == OpenIntent::kRead ? GENERIC_READ : GENERIC_WRITE;
  // Made only where nothing is: a file or link put there since the look-up is
  // never taken over.
  DWORD disposition = existing ? OPEN_EXISTING : CREATE_NEW;
  HANDLE opened = win::CreateFileW(wide->c_str(), access, kSharing, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (!existing && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
      return ReplacedSinceLook();
    }
    return FaultOfWindows(error);
  }
  if (existing && seen.checked_at_open) {
    // The name was looked at a moment before; the file the handle has open must
    // be that one (through a link, or with another file put there meanwhile, it
    // may differ).
    BY_HANDLE_FILE_INFORMATION info{};
    if (win::GetFileType(opened) != FILE_TYPE_DISK ||
        !win::GetFileInformationByHandle(opened, &info) || IdentityText(info) != seen.identity) {
      win::CloseHandle(opened);
      return ReplacedSinceLook();
    }
    if (intent == OpenIntent::kCreate && seen.kind == EntryKind::kFile) {
      // Emptied only once it is known to be the file that was looked at, and
      // left as a file made anew: with the archive attribute alone.
      FILE_BASIC_INFO basic{};  // times of 0 stay as they are
      basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
      if (!win::SetEndOfFile(opened) ||
          !win::SetFileInformationByHandle(opened, FileBasicInfo, &basic, sizeof basic)) {
        DWORD error = GetLastError();
        win::CloseHandle(opened);
        return FaultOfWindows(error);
      }
    }
  }
  file = FileOf(opened);
  return NoFault();
}

HostFault Win32HostPrimitives::Read(HostFile file, std::uint8_t* buffer, std::size_t size,
                                    std::size_t& count) {
  DWORD got = 0;
  DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 0x7FFFFFFF));
  if (!win::ReadFile(HandleOf(file), buffer, asked, &got, nullptr)) {
    DWORD error = GetLastError();
    // A pipe whose writer has gone has simply come to its end.
    if (error != ERROR_BROKEN_PIPE) return FaultOfWindows(error);
  }
  count = got;
  return NoFault();
}

HostFault Win32HostPrimitives::Write(HostFile file, const std::uint8_t* data, std::size_t size,
                                     std::size_t& count) {
  count = 0;
  while (count < size) {
    DWORD written = 0;
    DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size - count, 0x7FFFFFFF));
    BOOL ok = win::WriteFile(HandleOf(file), data + count, asked, &written, nullptr);
    count += written;
    if (!ok) {
      DWORD error = GetLastError();
      // A full disk takes what fits; the caller sees the shorter count.
      if (IsDiskFull(error)) return NoFault();
      return FaultOfWindows(error);
    }
    if (written == 0) break;
  }
  return NoFault();
}

HostFault Win32HostPrimitives::CutAtPosition(HostFile file) {
  HANDLE handle = HandleOf(file);
  // A device has no end to cut; a type that cannot be told is no device, or a
  // file rewritten shorter would keep the end of its old text.
  DWORD type;
  if (!TypeKnown(handle, type)) return FaultOfLastError();
  if (type == FILE_TYPE_DISK && !win::SetEndOfFile(handle)) return FaultOfLastError();
  return NoFault();
}

HostFault Win32HostPrimitives::SeekFromStart(HostFile file, std::uint32_t offset) {
  HANDLE handle = HandleOf(file);
  // A device has no position; a type that cannot be told is no device, or a
  // file read again from its start would be read on from where it was.
  DWORD type;
  if (!TypeKnown(handle, type)) return FaultOfLastError();
  if (type != FILE_TYPE_DISK) return NoFault();
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  if (!win::SetFilePointerEx(handle, distance, nullptr, FILE_BEGIN)) return FaultOfLastError();
  return NoFault();
}

HostFault Win32HostPrimitives::GetDeviceInformation(HostFile file, std::uint16_t& info) {
  HANDLE handle = HandleOf(file);
  DWORD type;
  if (!TypeKnown(handle, type)) return FaultOfLastError();
  if (type == FILE_TYPE_DISK) {
    info = 0;
    return NoFault();
  }
  info = device_info::kCharacterDevice;
  if (!InputHasEnded(handle, type)) info |= device_info::kInputNotEnded;
  return NoFault();
}

void Win32HostPrimitives::EnterRawMode(HostFile file) {
  HANDLE handle = HandleOf(file);
  if (saved_modes_.count(handle)) return;
  if (std::optional<DWORD> mode = EnterRawConsoleMode(handle)) saved_modes_[handle] = *mode;
}

HostFault Win32HostPrimitives::Close(HostFile file) {
  HANDLE handle = HandleOf(file);
  left_files_.erase(handle);
  if (auto it = saved_modes_.find(handle); it != saved_modes_.end()) {
    win::SetConsoleMode(handle, it->second);
    saved_modes_.erase(it);
  }
  if (!win::CloseHandle(handle)) return FaultOfLastError();
  return NoFault();
}

HostFault Win32HostPrimitives::IdentityOfOpen(HostFile file, std::string& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!win::GetFileInformationByHandle(HandleOf(file), &info)) return FaultOfLastError();
  identity = IdentityText(info);
  return NoFault();
}

HostFault Win32HostPrimitives::Delete(const HostEntry& file) {
  std::optional<std::wstring> wide = WideFromBytes(file.host_path);
  if (!wide) return FaultOf(dos_code::kFileNotFound);
  if (!win::DeleteFileW(wide->c_str())) return FaultOfLastError();
  return NoFault();
}

HostFault Win32HostPrimitives::RenameAside(const HostEntry& file, const std::string& aside_name,
                                           std::string& aside_path) {
  std::string aside = JoinPath(file.directory, aside_name);
  std::optional<std::wstring> wide = WideFromBytes(file.host_path);
  std::optional<std::wstring> wide_aside = WideFromBytes(aside);
  if (!wide || !wide_aside) return FaultOf(dos_code::kFileNotFound);
  DWORD attributes = win::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FaultOfLastError();
  if (!win::MoveFileExW(wide->c_str(), wide_aside->c_str(), 0)) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return FaultOf(dos_code::kFileExists);
    return FaultOfWindows(error);
  }
  // Hidden, so that no listing takes it by a short name the file system gives
  // it; a file that cannot be goes back.
  if (!win::SetFileAttributesW(wide_aside->c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
    DWORD error = GetLastError();
    win::MoveFileExW(wide_aside->c_str(), wide->c_str(), 0);
    return FaultOfWindows(error);
  }
  set_aside_attributes_[aside] = attributes;
  aside_path = aside;
  return NoFault();
}

HostFault Win32HostPrimitives::RenameBack(const std::string& aside_path, const std::string& path) {
  std::optional<std::wstring> wide_aside = WideFromBytes(aside_path);
  std::optional<std::wstring> wide = WideFromBytes(path);
  if (!wide || !wide_aside) return FaultOf(dos_code::kFileNotFound);
  // A file there now is not replaced by the old one.
  if (win::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) {
    return FaultOf(dos_code::kAccessDenied, "a file has its name again");
  }
  auto kept = set_aside_attributes_.find(aside_path);
  DWORD attributes = kept == set_aside_attributes_.end() ? 0 : kept->second;
  // Shown again first: a file left hidden under the screen's name would be
  // neither listed nor replaced by a later run.
  win::SetFileAttributesW(wide_aside->c_str(),
                          attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
  if (!win::MoveFileExW(wide_aside->c_str(), wide->c_str(), 0)) return FaultOfLastError();
  if (kept != set_aside_attributes_.end()) set_aside_attributes_.erase(kept);
  return NoFault();
}

HostFault Win32HostPrimitives::DeleteListed(const std::string& host_directory,
                                            const std::string& name) {
  std::string path = JoinPath(host_directory, name);
  std::optional<std::wstring> wide = WideFromBytes(path);
  if (!wide) return NoFault();
  if (!win::DeleteFileW(wide->c_str())) {
    DWORD error = GetLastError();
    // A name gone already is no failure; a directory that took such a name is
    // not the run's.
    DWORD attributes = win::GetFileAttributesW(wide->c_str());
    bool directory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (error != ERROR_FILE_NOT_FOUND && !directory) return FaultOfWindows(error);
  }
  set_aside_attributes_.erase(path);
  return NoFault();
}

std::string Win32HostPrimitives::JoinPath(std::string_view host_directory,
                                          std::string_view name) const {
  return std::string(host_directory) + std::string(name);
}

HostFault Win32HostPrimitives::CreateNewFile(const HostEntry& target, HostFile& file) {
  std::optional<std::wstring> wide = WideFromBytes(target.host_path);
  if (!wide) return FaultOf(dos_code::kPathNotFound);
  std::wstring target_path = *wide;
  HANDLE old = INVALID_HANDLE_VALUE;
  if (target.kind == EntryKind::kFile) {
    old = win::CreateFileW(wide->c_str(), READ_CONTROL, kSharing, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (old == INVALID_HANDLE_VALUE) {
      // Gone since it was looked at: the new file takes the name as written.
      DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) return FaultOfWindows(error);
    } else {
      // Only the file that was looked at is replaced, and gives its access list.
      BY_HANDLE_FILE_INFORMATION info{};
      if (win::GetFileType(old) != FILE_TYPE_DISK || !win::GetFileInformationByHandle(old, &info) ||
          IdentityText(info) != target.identity) {
        win::CloseHandle(old);
        return ReplacedSinceLook();
      }
      // Through a link the file it leads to is replaced, and the link stays.
      target_path = FinalPathOf(old).value_or(*wide);
    }
  }
  // Under the run's lock: what killed runs left of this file's replacements goes first.
  RemoveLeftWin32NewFiles(target_path);
  Win32NewFile made;
  DWORD error = CreateWin32NewFile(target_path, old, made);
  if (old != INVALID_HANDLE_VALUE) win::CloseHandle(old);
  if (error != ERROR_SUCCESS) return FaultOfWindows(error);
  file = FileOf(made.handle);
  new_files_[made.handle] = std::move(made);
  return NoFault();
}

HostFault Win32HostPrimitives::PutNewFileInPlace(HostFile file) {
  auto found = new_files_.find(HandleOf(file));
  if (found == new_files_.end()) return FaultOf(dos_code::kInvalidHandle);
  Win32NewFile made = std::move(found->second);
  new_files_.erase(found);
  if (DWORD error = PutWin32NewFileInPlace(made); error != ERROR_SUCCESS) {
    return FaultOfWindows(error);
  }
  return NoFault();
}

void Win32HostPrimitives::DiscardNewFile(HostFile file) {
  auto found = new_files_.find(HandleOf(file));
  if (found == new_files_.end()) return;
  DiscardWin32NewFile(found->second);
  new_files_.erase(found);
}

HostFault Win32HostPrimitives::OpenLeftNewFile(const HostEntry& target, HostFile& file,
                                               HostFile& held, bool& found) {
  found = false;
  std::optional<std::wstring> wide = WideFromBytes(target.host_path);
  if (!wide) return NoFault();
  HANDLE new_file = INVALID_HANDLE_VALUE;
  HANDLE old_file = INVALID_HANDLE_VALUE;
  std::wstring put_path;
  if (DWORD error = OpenLeftWin32NewFile(*wide, new_file, old_file, found, put_path);
      error != ERROR_SUCCESS) {
    return FaultOfWindows(error);
  }
  if (found) {
    file = FileOf(new_file);
    held = FileOf(old_file);
    left_files_[new_file] = std::move(put_path);
  }
  return NoFault();
}

HostFault Win32HostPrimitives::PutLeftNewFileInPlace(HostFile file, HostFile held,
                                                     const HostEntry&, bool& put) {
  put = false;
  auto found = left_files_.find(HandleOf(file));
  if (found == left_files_.end()) return FaultOf(dos_code::kInvalidHandle);
  std::wstring put_path = std::move(found->second);
  left_files_.erase(found);
  if (DWORD error = PutLeftWin32NewFileInPlace(HandleOf(file), HandleOf(held), put_path, put);
      error != ERROR_SUCCESS) {
    return FaultOfWindows(error);
  }
  return NoFault();
}

HostFault Win32HostPrimitives::OpenLockFile(const HostEntry& target, bool make, HostFile& file,
                                            bool& found) {
  found = false;
  std::string name = LockFileNameOf(target.name);
  // A name too long for one beside it: the configuration itself is locked.
  if (name.size() > 255) return NoFault();
  std::string path = JoinPath(target.directory, name);
  std::optional<std::wstring> wide = WideFromBytes(path);
  if (!wide) return NoFault();
  auto refused = [&] {
    return FaultOf(dos_code::kAccessDenied, "a link, directory or device stands where its lock "
                                            "file (" + name + ") should be, which no run uses");
  };
  // Never deleted while a run has it open, so that no second lock file can be made.
  constexpr DWORD kLockSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE opened = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  bool making = false;
  for (int attempt = 0; attempt < 2 && opened == INVALID_HANDLE_VALUE; ++attempt) {
    making = false;
    opened = win::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, kLockSharing, nullptr,
                              OPEN_EXISTING, kFlags, nullptr);
    if (opened == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
      opened = win::CreateFileW(wide->c_str(), GENERIC_READ, kLockSharing, nullptr, OPEN_EXISTING,
                                kFlags, nullptr);
    }
    if (opened != INVALID_HANDLE_VALUE) break;
    error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND || !make) break;
    making = true;
    opened = win::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, kLockSharing, nullptr,
                              CREATE_NEW, kFlags, nullptr);
    if (opened == INVALID_HANDLE_VALUE) error = GetLastError();
    if (opened == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) break;
  }
  if (opened == INVALID_HANDLE_VALUE) {
    if (error == ERROR_FILE_NOT_FOUND && !make) return NoFault();
    // Only a lock file that cannot be made is done without: one that is there
    // is the lock of every other run on the file.
    if (making && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
                   error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)) {
      return NoFault();
    }
    if (!making && error == ERROR_ACCESS_DENIED) {
      // A directory under the name cannot be opened as a file.
      DWORD attributes = win::GetFileAttributesW(wide->c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return refused();
      }
    }
    HostFault fault = FaultOfWindows(error);
    fault.reason = "its lock file (" + name + "): " + fault.reason;
    return fault;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (win::GetFileType(opened) != FILE_TYPE_DISK ||
      !win::GetFileInformationByHandle(opened, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    win::CloseHandle(opened);
    return refused();
  }
  found = true;
  file = FileOf(opened);
  return NoFault();
}

HostFault Win32HostPrimitives::TryLock(HostFile file, bool& taken, HostFile& lock) {
  taken = false;
  HANDLE handle = HandleOf(file);
  if (win::GetFileType(handle) != FILE_TYPE_DISK) return FaultOf(dos_code::kInvalidFunction);
  // The lock is taken through a handle of its own on the same open file, which
  // keeps the lock when the caller closes its handle; the child never gets it.
  HANDLE own;
  if (!win::DuplicateHandle(win::GetCurrentProcess(), handle, win::GetCurrentProcess(), &own, 0,
                            FALSE, DUPLICATE_SAME_ACCESS)) {
    return FaultOfLastError();
  }
  OVERLAPPED place{};
  place.Offset = kLockOffsetLow;
  place.OffsetHigh = kLockOffsetHigh;
  if (!win::LockFileEx(own, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
    DWORD error = GetLastError();
    win::CloseHandle(own);
    return error == ERROR_LOCK_VIOLATION ? NoFault() : FaultOfWindows(error);
  }
  taken = true;
  lock = FileOf(own);
  return NoFault();
}

void Win32HostPrimitives::ReleaseLock(HostFile lock) {
  OVERLAPPED place{};
  place.Offset = kLockOffsetLow;
  place.OffsetHigh = kLockOffsetHigh;
  win::UnlockFileEx(HandleOf(lock), 0, 1, 0, &place);
  win::CloseHandle(HandleOf(lock));
}

void Win32HostPrimitives::Pause(int milliseconds) { win::Sleep(static_cast<DWORD>(milliseconds)); }

HostFault Win32HostPrimitives::CheckProgram(const HostEntry& program) {
  std::optional<std::wstring> wide = WideFromBytes(program.host_path);
  if (!wide) return FaultOf(dos_code::kFileNotFound);
  HANDLE file = win::CreateFileW(wide->c_str(), GENERIC_READ, kSharing, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FaultOfLastError();
  std::string refusal;
  BY_HANDLE_FILE_INFORMATION info{};
  unsigned char start[2] = {};
  DWORD got = 0;
  if (win::GetFileType(file) != FILE_TYPE_DISK) {
    refusal = "a device";
  } else if (!win::GetFileInformationByHandle(file, &info)) {
    DWORD error = GetLastError();
    win::CloseHandle(file);
    return FaultOfWindows(error);
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    refusal = "a directory";
  } else if (!win::ReadFile(file, start, sizeof start, &got, nullptr)) {
    got = 0;
  }
  win::CloseHandle(file);
  if (!refusal.empty()) return FaultOf(dos_code::kAccessDenied, refusal);
  // CreateProcess starts a program by its name and its header alike.
  std::string name = ToUpperAscii(program.host_path);
  if (!(name.ends_with(".EXE") || name.ends_with(".COM")) || got < 2 || start[0] != 'M' ||
      start[1] != 'Z') {
    return FaultOf(dos_code::kInvalidFormat,
                   "no program: not an .exe or .com file that Windows starts");
  }
  return NoFault();
}

HostFault Win32HostPrimitives::Run(const HostEntry& program, std::string_view command_tail,
                                   ChildEnding& ending) {
  std::optional<std::wstring> wide_program = WideFromBytes(program.host_path);
  if (!wide_program) return FaultOf(dos_code::kFileNotFound);
  std::optional<std::wstring> wide_tail = WideFromBytes(command_tail);
  if (!wide_tail) return FaultOf(dos_code::kInvalidFunction);
  DWORD error =
      RunWin32Program(*wide_program, *wide_tail, standard_output_, standard_error_, ending);
  if (error != ERROR_SUCCESS) return FaultOfWindows(error, "the program");
  return NoFault();
}

std::uint32_t Win32HostPrimitives::LargestMemoryBlock() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!win::GlobalMemoryStatusEx(&status)) return kMostParagraphs;
  // What can still be committed is what an allocation can get.
  unsigned long long available = std::min(status.ullAvailVirtual, status.ullAvailPageFile);
  return static_cast<std::uint32_t>(std::min<unsigned long long>(available / 16, kMostParagraphs));
}

void Win32HostPrimitives::WriteCharacter(std::uint8_t byte) {
  if (!IsUsable(standard_output_)) return;
  DWORD written;
  win::WriteFile(standard_output_, &byte, 1, &written, nullptr);
}

std::string Win32HostPrimitives::GetCommandTail() {
  return BytesFromWideOrQuestionMarks(CommandTailOf(command_line_));
}

std::vector<std::string> Win32HostPrimitives::GetCommandArguments() {
  std::vector<std::string> arguments;
  for (const std::wstring& argument : ArgumentsOf(CommandTailOf(command_line_))) {
    arguments.push_back(BytesFromWideOrQuestionMarks(argument));
  }
  return arguments;
}

std::vector<std::string> Win32HostPrimitives::GetEnvironment() {
  std::vector<std::string> environment;
  wchar_t* block = win::GetEnvironmentStringsW();
  if (!block) return environment;
  for (const wchar_t* entry = block; *entry; entry += std::wstring_view(entry).size() + 1) {
    // Entries from "=" on are the current directories of the drives, no variables.
    if (*entry == L'=') continue;
    environment.push_back(WithNameInCapitals(BytesFromWideOrQuestionMarks(entry)));
  }
  win::FreeEnvironmentStringsW(block);
  return environment;
}

void Win32HostPrimitives::WriteDisplay(std::string_view text) {
  WriteDisplayText(standard_error_, text);
}

void Win32HostPrimitives::WriteDiagnostic(std::string_view line) {
  WriteTextLine(standard_error_, ShownDiagnostic(line, HighBytes::kUtf8));
}

std::string_view Win32HostPrimitives::ReadOnlyWords() const { return kReadOnlyReason; }

}  // namespace kestrion
