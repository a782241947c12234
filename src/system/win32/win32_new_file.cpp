#include "system/win32/win32_new_file.h"

#include <aclapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "system/hosted/hidden_names.h"
#include "system/win32/win32_calls.h"

namespace kestrion {
namespace {

// Deleting is shared as well: a file that this run or a waiting one holds open
// can still be renamed, and so replaced by a new one.
constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The new file is no more open to others than the old one: it gets the old
// one's access list. Its owner is the user who runs the program, since only a
// privilege lets a file be given away. Where there is no access list to copy
// (a file system without one), the new file has what its directory gives.
void CopyAccessList(HANDLE from, HANDLE to) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (win::GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                           nullptr, &descriptor) != ERROR_SUCCESS) {
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  win::GetSecurityDescriptorControl(descriptor, &control, &revision);
  // A list that takes nothing from the directory stays so.
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  what |= (control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                        : UNPROTECTED_DACL_SECURITY_INFORMATION;
  win::SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, list, nullptr);
  win::LocalFree(descriptor);
}

// The attributes that a replacement takes from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The old file's attributes for the new one; a file where there was none gets
// what Create gives a new file. (What may not be replaced at all the hosted DOS
// has refused already.)
DWORD TakeOldAttributes(HANDLE file, const std::wstring& target_path) {
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  DWORD old = win::GetFileAttributesW(target_path.c_str());
  if (old != INVALID_FILE_ATTRIBUTES) {
    attributes = old & kKeptAttributes;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  }
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  basic.FileAttributes = attributes;
  if (!win::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic))
    return GetLastError();
  return ERROR_SUCCESS;
}

// Not named by the SDK headers for the Windows versions the program runs on.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// A rename by handle, with the flags at the start of the record (where
// FileRenameInfo has ReplaceIfExists and FileRenameInfoEx its flags).
bool RenameByHandle(HANDLE file, const std::wstring& target_path, FILE_INFO_BY_HANDLE_CLASS kind,
                    DWORD flags) {
  // A rename by handle takes the name in Windows' own form: "\??\" and the full path.
  std::wstring full = FullPathOf(target_path);
  if (full.empty() || full.starts_with(L"\\\\.\\")) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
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
  std::memcpy(buffer.data(), &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, name.c_str(), name_bytes + sizeof(wchar_t));
  return win::SetFileInformationByHandle(file, kind, info, static_cast<DWORD>(buffer.size()));
}

// Windows 10 on NTFS puts a file in another's place in one step even while
// that one is open (with deleting shared), when asked to rename the POSIX way.
// Older Windows, other file systems and Wine refuse to be asked.
bool RenameOverOpenFile(HANDLE file, const std::wstring& target_path) {
  return RenameByHandle(file, target_path, kFileRenameInfoEx,
                        kRenameReplaceIfExists | kRenamePosixSemantics);
}

// Where a file that is open cannot be replaced (Wine, Windows before 10, file
// systems other than NTFS), the old file is first put aside under the name
// tied to the new one's, then the new one takes its name, and the old one goes
// once its last handle is closed. For that moment the name leads to no file,
// and a run killed then leaves the pair for the next run to finish with; when
// the new file cannot take the name, the old one gets it back. Failing even
// that, both stay beside (kept_pair), for the next run to put the new one in
// place as after a kill.
DWORD MoveOverOpenFile(const std::wstring& new_path, const std::wstring& target_path,
                       const std::wstring& digits, bool& kept_pair) {
  std::wstring aside = DirectoryOf(target_path) + TiedName(digits, NameOf(target_path), L".old");
  if (!win::MoveFileExW(target_path.c_str(), aside.c_str(), 0)) return GetLastError();
  if (!win::MoveFileExW(new_path.c_str(), target_path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    kept_pair = !win::MoveFileExW(aside.c_str(), target_path.c_str(), 0);
    return error;
  }
  win::DeleteFileW(aside.c_str());
  return ERROR_SUCCESS;
}

// Puts the written file in the old one's place, flushed first and with the old
// one's attributes; gives up the handle. When it fails the old file stays.
DWORD PutInPlace(HANDLE file, const std::wstring& new_path, const std::wstring& target_path,
                 const std::wstring& digits, bool& kept_pair) {
  DWORD error = win::FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
  if (error == ERROR_SUCCESS) error = TakeOldAttributes(file, target_path);
  bool in_place = error == ERROR_SUCCESS && RenameOverOpenFile(file, target_path);
  win::CloseHandle(file);
  if (error != ERROR_SUCCESS || in_place) return error;
  if (win::MoveFileExW(new_path.c_str(), target_path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return ERROR_SUCCESS;
  }
  error = GetLastError();
  // Refused because the old file is open (by this run's lock, above all).
  DWORD old = win::GetFileAttributesW(target_path.c_str());
  if (error != ERROR_ACCESS_DENIED || old == INVALID_FILE_ATTRIBUTES ||
      (old & FILE_ATTRIBUTE_DIRECTORY)) {
    return error;
  }
  return MoveOverOpenFile(new_path, target_path, digits, kept_pair);
}

}  // namespace

std::wstring RandomName(std::wstring_view ending) {
  std::string name = RandomHiddenName(".kestrn-", "");
  // The name is ASCII alone, so each byte is its character.
  return std::wstring(name.begin(), name.end()) + std::wstring(ending);
}

std::wstring TiedName(std::wstring_view digits, std::wstring_view target,
                      std::wstring_view ending) {
  constexpr std::wstring_view kPrefix = L".kestrn-";
  constexpr std::size_t kLongestName = 255;
  std::wstring name(kPrefix);
  name += digits;
  if (name.size() + 1 + target.size() + ending.size() <= kLongestName) {
    name += L'-';
    name += target;
  }
  name += ending;
  return name;
}

std::wstring NameOf(const std::wstring& path) {
  std::size_t cut = DirectoryOf(path).size();
  return path.substr(cut);
}

std::wstring DirectoryOf(const std::wstring& path) {
  std::size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return path.substr(0, separator + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return std::wstring();
}

std::wstring FullPathOf(const std::wstring& path) {
  std::wstring full;
  if (DWORD needed = win::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr); needed > 0) {
    full.resize(needed);
    DWORD length = win::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    full.resize(length < needed ? length : 0);
  }
  return full;
}

std::optional<std::wstring> FinalPathOf(HANDLE file) {
  DWORD needed = win::GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
  if (needed == 0) return std::nullopt;
  std::wstring path(needed, L'\0');
  DWORD length = win::GetFinalPathNameByHandleW(file, path.data(), needed, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= needed) return std::nullopt;
  path.resize(length);
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (path.starts_with(L"\\\\?\\")) return path.substr(4);
  return path;
}

DWORD CreateWin32NewFile(const std::wstring& target_path, HANDLE old, Win32NewFile& made) {
  made = Win32NewFile{};
  made.target_path = target_path;
  std::wstring directory = DirectoryOf(target_path);
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; made.handle == INVALID_HANDLE_VALUE && attempt < kNameAttempts;
       ++attempt) {
    std::string digits = RandomHiddenName("", "");
    made.digits.assign(digits.begin(), digits.end());
    made.new_path = directory + TiedName(made.digits, NameOf(target_path), L".tmp");
    // Written only through this handle, and renamed through it when it can be.
    made.handle = win::CreateFileW(made.new_path.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC,
                                   kSharing, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (made.handle == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    }
  }
  if (made.handle == INVALID_HANDLE_VALUE) return ERROR_ACCESS_DENIED;
  if (old != INVALID_HANDLE_VALUE) CopyAccessList(old, made.handle);
  return ERROR_SUCCESS;
}

DWORD PutWin32NewFileInPlace(Win32NewFile& file) {
  bool kept_pair = false;
  DWORD error = PutInPlace(file.handle, file.new_path, file.target_path, file.digits, kept_pair);
  file.handle = INVALID_HANDLE_VALUE;
  if (error != ERROR_SUCCESS && !kept_pair) win::DeleteFileW(file.new_path.c_str());
  return error;
}

void DiscardWin32NewFile(Win32NewFile& file) {
  if (file.handle != INVALID_HANDLE_VALUE) win::CloseHandle(file.handle);
  file.handle = INVALID_HANDLE_VALUE;
  win::DeleteFileW(file.new_path.c_str());
}

namespace {

// The digits of a name that TiedName makes for the target with the ending;
// nothing for any other name. Windows' names are the same in any case.
std::optional<std::wstring> DigitsOfTiedName(std::wstring_view name, std::wstring_view target,
                                             std::wstring_view ending) {
  constexpr std::size_t kDigits = 8;
  std::wstring made = TiedName(std::wstring(kDigits, L'0'), target, ending);
  if (name.size() != made.size() || made.size() == 8 + kDigits + ending.size()) return std::nullopt;
  std::wstring_view digits = name.substr(8, kDigits);
  for (wchar_t c : digits) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return std::nullopt;
  }
  std::wstring expected = TiedName(digits, target, ending);
  if (win::CompareStringOrdinal(name.data(), static_cast<int>(name.size()), expected.data(),
                                static_cast<int>(expected.size()), TRUE) != CSTR_EQUAL) {
    return std::nullopt;
  }
  return std::wstring(digits);
}

// The names in the directory that begin as the run's hidden ones do.
std::vector<std::wstring> RunNamesIn(const std::wstring& directory) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = win::FindFirstFileW((directory + L".kestrn-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(found.cFileName);
  } while (win::FindNextFileW(search, &found));
  win::FindClose(search);
  return names;
}

// A file of the run's, opened by the name: no directory (not opened as one)
// and no link (opened as itself, then refused).
HANDLE OpenRunFile(const std::wstring& path, DWORD access, DWORD sharing) {
  HANDLE file = win::CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION info{};
  if (win::GetFileType(file) != FILE_TYPE_DISK || !win::GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    win::CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

void DeleteOpenFile(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  win::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

void RemoveLeftWin32NewFiles(const std::wstring& target_path) {
  std::wstring directory = DirectoryOf(target_path);
  std::wstring target = NameOf(target_path);
  for (const std::wstring& name : RunNamesIn(directory)) {
    if (!DigitsOfTiedName(name, target, L".tmp") && !DigitsOfTiedName(name, target, L".old")) {
      continue;
    }
    // Shared with nobody: a file another run has open is that run's still.
    HANDLE file = OpenRunFile(directory + name, DELETE, 0);
    if (file == INVALID_HANDLE_VALUE) continue;
    DeleteOpenFile(file);
    win::CloseHandle(file);
  }
}

DWORD OpenLeftWin32NewFile(const std::wstring& target_path, HANDLE& file, HANDLE& held,
                           bool& found, std::wstring& put_path) {
  found = false;
  std::wstring directory = DirectoryOf(target_path);
  std::wstring target = NameOf(target_path);
  std::vector<std::wstring> names = RunNamesIn(directory);
  std::optional<std::wstring> pair;
  std::wstring new_name;
  int pairs = 0;
  for (const std::wstring& name : names) {
    std::optional<std::wstring> digits = DigitsOfTiedName(name, target, L".tmp");
    if (!digits) continue;
    for (const std::wstring& other : names) {
      if (DigitsOfTiedName(other, target, L".old") == digits) {
        pair = *digits;
        new_name = name;
        ++pairs;
      }
    }
  }
  // Two pairs would need two killed runs with none between: no telling which is newer.
  if (pairs != 1) return ERROR_SUCCESS;
  file = OpenRunFile(directory + new_name, GENERIC_READ | DELETE, kSharing);
  if (file == INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
  held = OpenRunFile(directory + TiedName(*pair, target, L".old"), GENERIC_READ | DELETE, kSharing);
  if (held == INVALID_HANDLE_VALUE) {
    win::CloseHandle(file);
    return ERROR_SUCCESS;
  }
  found = true;
  // ".kestrn-", the digits and "-" before the name, ".tmp" after it.
  put_path = directory + new_name.substr(17, new_name.size() - 17 - 4);
  return ERROR_SUCCESS;
}

DWORD PutLeftWin32NewFileInPlace(HANDLE file, HANDLE held, const std::wstring& target_path,
                                 bool& put) {
  put = RenameByHandle(file, target_path, FileRenameInfo, 0);
  DWORD error = put ? ERROR_SUCCESS : GetLastError();
  if (put) DeleteOpenFile(held);
  win::CloseHandle(file);
  win::CloseHandle(held);
  // A file under the name by now is not replaced: the next look finds it.
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return ERROR_SUCCESS;
  return error;
}

}  // namespace kestrion
