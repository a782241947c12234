// A file written anew on Windows: a new hidden file beside the old one, with the
// old one's access list, put in its place by a rename, over the old file even
// while it is open.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrion {

// How often a name of its own is drawn before a host gives up.
inline constexpr int kNameAttempts = 100;

// A name that no file is likely to have, beginning with a dot so that it never
// passes for a DOS name: ".kestrn-", eight hexadecimal digits and the ending.
std::wstring RandomName(std::wstring_view ending);

// Up to and including the last separator, or the drive's colon; empty for a bare name.
std::wstring DirectoryOf(const std::wstring& path);

// The path from the drive or share on; empty when Windows cannot make it.
std::wstring FullPathOf(const std::wstring& path);

// The path of the file that a handle has open, links followed, in the form the
// other calls take (without the "\\?\" of Windows' answer); nothing when
// Windows gives none with a drive letter or a share.
std::optional<std::wstring> FinalPathOf(HANDLE file);

// A new file to take another's place: the hidden file being written, and the
// file it replaces (links followed), or the name as written.
struct Win32NewFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring new_path;
  std::wstring target_path;
};

// Makes the new file beside the target, hidden, with the access list of the
// old file when one is open in old (INVALID_HANDLE_VALUE: none). A Windows
// error code on failure, ERROR_SUCCESS otherwise.
DWORD CreateWin32NewFile(const std::wstring& target_path, HANDLE old, Win32NewFile& made);

// Flushed, given the old file's attributes and put in its place; the handle is
// given up either way, and on failure the new file is gone and the old one stays.
DWORD PutWin32NewFileInPlace(Win32NewFile& file);

// Closed and removed: it never was any file's content.
void DiscardWin32NewFile(Win32NewFile& file);

}  // namespace kestrion
