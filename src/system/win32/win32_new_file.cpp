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
  if (!win::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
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
  return win::SetFileInformationByHandle(file, kFileRenameInfoEx, info,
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
    error = win::MoveFileExW(target_path.c_str(), aside.c_str(), 0) ? ERROR_SUCCESS : GetLastError();
    if (error != ERROR_SUCCESS && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return error;
    }
  }
  if (error != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
  if (!win::MoveFileExW(new_path.c_str(), target_path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
    win::MoveFileExW(aside.c_str(), target_path.c_str(), 0);
    return error;
  }
  win::DeleteFileW(aside.c_str());
  return ERROR_SUCCESS;
}

// Puts the written file in the old one's place, flushed first and with the old
// one's attributes; gives up the handle. When it fails the old file stays.
DWORD PutInPlace(HANDLE file, const std::wstring& new_path, const std::wstring& target_path) {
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
  return MoveOverOpenFile(new_path, target_path);
}

}  // namespace

std::wstring RandomName(std::wstring_view ending) {
  std::string name = RandomHiddenName(".kestrn-", "");
  // The name is ASCII alone, so each byte is its character.
  return std::wstring(name.begin(), name.end()) + std::wstring(ending);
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
    made.new_path = directory + RandomName(L".tmp");
    // Written only through this handle, and renamed through it when it can be.
    made.handle = win::CreateFileW(made.new_path.c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, kSharing,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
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
  DWORD error = PutInPlace(file.handle, file.new_path, file.target_path);
  file.handle = INVALID_HANDLE_VALUE;
  if (error != ERROR_SUCCESS) win::DeleteFileW(file.new_path.c_str());
  return error;
}

void DiscardWin32NewFile(Win32NewFile& file) {
  if (file.handle != INVALID_HANDLE_VALUE) win::CloseHandle(file.handle);
  file.handle = INVALID_HANDLE_VALUE;
  win::DeleteFileW(file.new_path.c_str());
}

}  // namespace kestrion
