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

// The names of a new file that is to take the place of the file named target
// (ending ".tmp"), and of that old file while it is put aside for it (".old"):
// ".kestrn-", eight hexadecimal digits, "-", the target's name and the ending.
// The target's name ties them to that file alone, so that nothing made for
// another file of the directory is ever taken for its; the digits tie the two
// to each other. A target name too long to fit in one (255 characters in all)
// gets ".kestrn-", the digits and the ending alone: its leftovers are tied to
// nothing, and are neither put in place nor removed.
std::wstring TiedName(std::wstring_view digits, std::wstring_view target, std::wstring_view ending);

// The last component of a path.
std::wstring NameOf(const std::wstring& path);

// A new file to take another's place: the hidden file being written, and the
// file it replaces (links followed), or the name as written.
struct Win32NewFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring new_path;
  std::wstring target_path;
  std::wstring digits;  // of its name, for the old file's name beside it
};

// Makes the new file beside the target, hidden, with the access list of the
// old file when one is open in old (INVALID_HANDLE_VALUE: none). A Windows
// error code on failure, ERROR_SUCCESS otherwise.
DWORD CreateWin32NewFile(const std::wstring& target_path, HANDLE old, Win32NewFile& made);

// Flushed, given the old file's attributes and put in its place; the handle is
// given up either way, and on failure the new file is gone and the old one stays
// (where the old one was renamed aside and cannot get its name back, both stay
// beside it under their tied names, as a killed run leaves them).
DWORD PutWin32NewFileInPlace(Win32NewFile& file);

// Closed and removed: it never was any file's content.
void DiscardWin32NewFile(Win32NewFile& file);

// Removes what runs killed on the way left of the target's new files and old
// ones put aside: the names tied to it, each checked by the file it opens, a
// file that nobody has open and that is no directory or link. (A run that is
// alive has its files open, and keeps them.)
void RemoveLeftWin32NewFiles(const std::wstring& target_path);

// With no file at the target: the new file that a run killed between renaming
// the old file aside and renaming the new one in left complete beside it. The
// old one put aside shows that it is complete, since that rename follows the
// new file's flush; both are opened (file: the new one, held: the old one,
// which that run had locked), and found says whether there were such a pair
// and no other; put_path is the target with its name as that run had it.
DWORD OpenLeftWin32NewFile(const std::wstring& target_path, HANDLE& file, HANDLE& held,
                           bool& found, std::wstring& put_path);

// Renames the opened new file to the target, which must still be free (put
// false when it is not), removes the old one, and closes both handles.
DWORD PutLeftWin32NewFileInPlace(HANDLE file, HANDLE held, const std::wstring& target_path,
                                 bool& put);

}  // namespace kestrion
