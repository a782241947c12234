// The one interface between Kestrion and the operating system. Its operations are
// the DOS services the program uses; a back end provides them on a real host, and
// the simulated DOS of the tests provides them in memory.
//
// Each service gives its whole outcome as a value where it returns (DosStatus):
// the code, the extended code, the critical-error call-out and the account of a
// failure. Translating these into error numbers is portable code's job, not the
// back end's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/dos_codes.h"
#include "errors/raised_error.h"
#include "system/interpreter_syntax.h"

namespace kestrion {

using FileHandle = int;

// The attribute bits of a directory entry.
namespace dos_attribute {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolumeLabel = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace dos_attribute

// What a service tells of itself when it returns: whether it failed and with
// which code, the extended code that 59h gives for that failure on DOS 3 and
// later (taken as it failed, before another service can replace it), the
// critical-error call-out if it ran during the service (it can run during one
// that then reports success), and the back end's account of a failure for a
// sysop's diagnostic. So nobody has to ask DOS afterwards, or clear anything.
struct DosStatus {
  bool failed = false;
  DosErrorCode code = 0;      // what the service returned; meaningful only when failed
  DosErrorCode extended = 0;  // 59h's code for the failure
  CriticalError critical;
#ifndef KESTRION_NO_DIAGNOSTICS
  std::string account;  // "DOS path (host path): reason", the parts that are known
#endif

  static DosStatus Success() { return {}; }
  static DosStatus Failure(DosErrorCode code) {
    DosStatus status;
    status.failed = true;
    status.code = code;
    status.extended = code;
    return status;
  }
};

// The account of a failed service; empty where the host keeps none (DOS).
inline std::string AccountOf([[maybe_unused]] const DosStatus& status) {
#ifdef KESTRION_NO_DIAGNOSTICS
  return {};
#else
  return status.account;
#endif
}

struct DosVersion {
  int major = 0;
  int minor = 0;
};

enum class AccessMode { kRead, kWrite };

// The form of a text file's bytes as a host reads them: as the program's text
// itself (DOS and POSIX: every byte as it stands; a UTF-8 mark at the start is
// skipped, and not written again), or, where the program's text is UTF-8
// (Windows), UTF-8 with or without its mark, the host's code page, or UTF-16,
// which is not read.
enum class TextForm : std::uint8_t { kAsRead, kUtf8WithMark, kUtf8, kCodePage, kUtf16 };

// Answer to a request for memory for a text.
enum class MemoryAnswer { kGranted, kNoMemory, kNoRoom };

// Device information word (service 44h/00h).
namespace device_info {
inline constexpr std::uint16_t kCharacterDevice = 0x80;
inline constexpr std::uint16_t kInputNotEnded = 0x40;  // on a character device
}  // namespace device_info

// The transfer area of a directory search: owned by the caller, so that two
// searches can run side by side. found_name is the bare name of the last match,
// found_attributes its attribute byte (read-only and archive are the bits an
// ordinary file can show), found_identity a text that is the same for every name
// of one file, so that two listings can tell whether they met the same file.
// names_only is the caller's: a search that looks at the names alone, whose
// found_identity a back end may leave empty (DOS finds the directory's one
// spelling by a call of its own). The search state is the back end's alone:
// portable code never reads it.
struct FindArea {
  std::string found_name;
  std::uint8_t found_attributes = 0;
  std::string found_identity;
  bool names_only = false;

  struct SearchState {
    std::array<std::uint8_t, 43> dos_area{};  // DOS's own transfer area, where there is one
    std::array<char, 11> name_template{};
    std::string directory;             // the directory searched, in the back end's own form
#ifndef KESTRION_DOS_RUNTIME
    // A listing over a host's directory reads: the host names still to look
    // at, in directory order, and the DOS name of each.
    std::vector<std::string> entries;
    std::vector<std::string> entry_names;
#endif
    std::size_t next_entry = 0;
  } search;
};

class DosServices {
 public:
  virtual ~DosServices() = default;

  // 30h; and the reporting style: below 3 there is no extended error.
  virtual DosVersion GetVersion() = 0;
  // 4Ah: the largest memory block the process can have, in paragraphs of 16 bytes.
  virtual std::uint32_t LargestMemoryBlock() = 0;
  // Memory for one text of the given size in the program's own text space.
  virtual MemoryAnswer ClaimTextMemory(std::size_t bytes) = 0;

  // 09h: a string to standard output. 02h: one byte to standard output. Neither fails.
  virtual void WriteString(std::string_view text) = 0;
  virtual void WriteCharacter(std::uint8_t byte) = 0;

  // The program's command tail, and its environment as NAME=value entries in order.
  virtual std::string GetCommandTail() = 0;
#ifndef KESTRION_DOS_RUNTIME
  // The command line as the host's own rule parts it into arguments, where the
  // host has one (an argument vector, or Windows' double quotes), so that a
  // name may hold blanks; nothing where the run parts the tail at blanks, as
  // on DOS (which is built without it).
  virtual std::optional<std::vector<std::string>> GetCommandArguments() { return std::nullopt; }
#endif
  virtual std::vector<std::string> GetEnvironment() = 0;
#ifndef KESTRION_DOS_RUNTIME
  // How the host reads a text file. The form its first bytes (its mark, where
  // it has one) tell; for kCodePage, the form its lines settle (the code page,
  // or UTF-8); then each line as the program's text, and each text as a line
  // of the form, for the rewrite: nothing where it has no form there.
  virtual TextForm GetTextForm(std::string_view) { return TextForm::kAsRead; }
  virtual TextForm SettleTextForm(TextForm form, const std::vector<std::string>&) { return form; }
  virtual std::optional<std::string> TextOfLine(TextForm, std::string_view line) {
    return std::string(line);
  }
  virtual std::optional<std::string> LineOfText(TextForm, std::string_view text) {
    return std::string(text);
  }
#endif

  // 3Dh open (no sharing bits) and 3Ch create (no attribute bits).
  virtual DosStatus Open(std::string_view path, AccessMode mode, FileHandle& handle) = 0;
  virtual DosStatus Create(std::string_view path, FileHandle& handle) = 0;
  // 44h/00h and 44h/01h.
  virtual DosStatus GetDeviceInformation(FileHandle handle, std::uint16_t& info) = 0;
  virtual DosStatus SetRawMode(FileHandle handle) = 0;
  // 42h from the start, 3Fh, 40h (a write of 0 bytes cuts the file there), 3Eh.
  virtual DosStatus SeekFromStart(FileHandle handle, std::uint32_t offset) = 0;
  virtual DosStatus Read(FileHandle handle, std::uint8_t* buffer, std::size_t size,
                         std::size_t& count) = 0;
  virtual DosStatus Write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                          std::size_t& count) = 0;
  virtual DosStatus Close(FileHandle handle) = 0;

  // 4Eh (ordinary files only) and 4Fh: the bare name of each match in area.found_name.
  virtual DosStatus FindFirst(std::string_view pattern, FindArea& area) = 0;
  virtual DosStatus FindNext(FindArea& area) = 0;
  // 4Eh for the files a name takes on a host that keeps names longer than
  // DOS's, so that a file made under a long name is found again by it: the
  // pattern's last component is a whole name (every other sign as it stands),
  // or one followed by ".*" for that name alone or with a short extension
  // (TakesHostName); each found_name is the host name in capitals. A base
  // that is a short name takes what FindFirst lists for it as well. Where the
  // names are DOS's own, this is FindFirst: DOS makes its 8.3 template of the
  // pattern. FindNext goes on with either.
  virtual DosStatus FindFirstNamed(std::string_view pattern, FindArea& area) {
    return FindFirst(pattern, area);
  }
  // Whether each name that a listing gives is its file's one name, and no other
  // program changes a directory while the run goes on, as on DOS: a file listed
  // is then named again by that name, with no search for it. No on a host
  // whose names are not DOS's own (other letter cases, long names).
#ifdef KESTRION_DOS_RUNTIME
  static constexpr bool NamesAreDosOwn() { return true; }
#else
  virtual bool NamesAreDosOwn() { return false; }
#endif
  // 41h: one file, no wildcards.
  virtual DosStatus Delete(std::string_view path) = 0;
  // 4Bh/00h: runs the program with the command tail and waits for it to end.
  virtual DosStatus Execute(std::string_view program, std::string_view command_tail) = 0;
  // How the interpreter that Execute runs for COMSPEC reads a command's paths.
  virtual InterpreterSyntax GetInterpreterSyntax() = 0;
  // 4Dh: how the program that Execute ran last ended: its exit code in the low
  // byte, and in the high byte 0 when it ended by itself (anything else when it
  // was stopped). Never fails.
  virtual std::uint16_t GetChildReturnCode() = 0;
#ifndef KESTRION_DOS_RUNTIME
  // For a sysop's diagnostic: that program's exit code whole, where the host's
  // codes are wider than 4Dh's byte (Windows: 32 bits); nothing where 4Dh's
  // code says all.
  virtual std::optional<std::uint32_t> GetChildExitCode() { return std::nullopt; }
#endif

  // 5Ch, lock: an exclusive lock for the file the open handle reads, so that one
  // run at a time works on it. A host that can keeps it on a lock file of that
  // file's own, which nothing replaces, so that it reaches a run through a
  // share; the handle then reads the file as opened under the lock. It lasts
  // until the program ends, also once the handle is closed. A lock held
  // elsewhere is waited for, up to the back end's lock wait, then the call
  // fails with 21h (lock violation). Once the lock is held, still_named tells
  // whether the path still names the file the handle read; when it does not
  // (the file was replaced while the call waited), a lock on the file itself is
  // given up, and the caller opens the path again.
  virtual DosStatus LockForRun(FileHandle handle, std::string_view path, bool& still_named) = 0;
  // The same lock tried once, for a check that must not wait: a lock held
  // elsewhere fails at once with 21h.
  virtual DosStatus TryLockForRun(FileHandle handle, std::string_view path,
                                  bool& still_named) = 0;
#ifndef KESTRION_DOS_RUNTIME
  // The same lock taken by the file's name before the file is first opened,
  // where the host keeps it on a lock file: so that no run holds the file open
  // while it waits, and none opens it while the run before puts a new file in
  // its place, which a share may do in two steps with no file under the name
  // between them. Waited for, or with once tried once; LockForRun then finds
  // it held. For a name that leads to no file, only a lock file that is there
  // already is locked (none is made), and a lock not to be had there is left
  // to the open, which finds the file missing. Nothing is locked for a name
  // that cannot be looked at, for anything but a file, where no lock file can
  // be had (LockForRun locks the file itself), or on a host without lock
  // files. Fails as LockForRun does.
  virtual DosStatus LockNameForRun(std::string_view, bool) { return DosStatus::Success(); }
#endif

  // A file written anew without ever being emptied first. CreateReplacement makes
  // a new, empty, hidden file beside the file the path names (beside the file a
  // symbolic link leads to), to be written through the handle; with no file at
  // the path, the new file will get the name as written. Its name is made from
  // the path's last component, so that it belongs to that file alone. Making it
  // removes what killed runs left of that file's earlier replacements.
  // CommitReplacement puts the written file in the old one's place, flushed to
  // disk first, with the old file's permissions and owner. A host that can
  // replace a file in one step (POSIX; Windows where the rename over an open
  // file is allowed) does so, and when any of it fails the new file is removed
  // and the old one is left as it was. Where the host needs two steps, the new
  // file is complete and marked so before the first: DOS deletes the old file
  // and renames the new one (a rename that fails after the delete keeps the new
  // file under its hidden name, the only copy of the content left); Windows
  // renames the old file aside and the new one in (a rename of the new one that
  // fails gives the old one its name back). When the run locked the file
  // the path named (LockForRun) and the path now leads to another file (an
  // editor saved it by rename meanwhile), the new file is removed, the file now
  // there is left as it is, and the call fails with 20h (sharing violation).
  // DiscardReplacement removes the new file. Either of the two gives the handle up.
  //
  // RestoreReplacement: a run killed between the two steps leaves the path with
  // no file and the complete replacement beside it. With no file at the path,
  // this puts that replacement under the name, under the run's lock (which a
  // later LockForRun of the file finds held), and tells so in restored; with a
  // file at the path, or no complete replacement of it, it does nothing. With
  // only_look it changes nothing and tells whether it would put one in place.
  virtual DosStatus CreateReplacement(std::string_view path, FileHandle& handle) = 0;
  virtual DosStatus CommitReplacement(FileHandle handle) = 0;
  virtual DosStatus DiscardReplacement(FileHandle handle) = 0;
  virtual DosStatus RestoreReplacement(std::string_view path, bool only_look, bool& restored) = 0;

  // The identity of the file the path names (through a link where the host has
  // them), in the form FindArea::found_identity gives it for the same file.
  virtual DosStatus GetIdentity(std::string_view path, std::string& identity) = 0;
  // Whether Execute can start the program: a regular file (no device, no
  // directory) that the run may execute, of a kind the host starts. Fails as an
  // open would for a missing file, with 05h for a device, a directory or no
  // permission, and with 0Bh (invalid format) for a file that is no program.
  virtual DosStatus CheckProgram(std::string_view program) = 0;

  // The installed screen set aside while the new one is copied. SetAside renames
  // the file at the path to a hidden name of its own in the same directory, one
  // that no listing shows, and gives that name's path. PutBack renames a
  // set-aside file back to the path (free again by then). RemoveSetAside deletes
  // every set-aside file in the directory: this run's, and those that a run
  // killed on the way left there.
  virtual DosStatus SetAside(std::string_view path, std::string& aside_path) = 0;
  virtual DosStatus PutBack(std::string_view aside_path, std::string_view path) = 0;
  virtual DosStatus RemoveSetAside(std::string_view directory) = 0;

  // DOS's own questions about the service that ran last, as DOS asks them: 59h,
  // the extended code of the service that failed last; and whether the
  // critical-error call-out ran during the last service, and with which code
  // (reading it clears it). A service's DosStatus already holds both.
  virtual DosErrorCode GetExtendedError() = 0;
  virtual CriticalError TakeCriticalError() = 0;

  // Told right after a service returns: the place in the program that made the
  // call, the one its outcome is checked under (or a place of its own for a
  // call whose outcome is not looked at). Only the simulated DOS keeps it, so
  // that a test can tell each call's purpose.
  virtual void NoteCallPlace(ProgramPlace) {}

  // The display: text written straight onto the screen, light grey on black,
  // beginning on a line of its own; never through standard output.
  virtual void WriteDisplay(std::string_view text) = 0;

  // The account of the service that failed last, as its DosStatus gave it: in
  // the host's own terms, the DOS path, the host path it resolved to and the
  // host's own reason; empty when the back end has nothing to add to the code.
  virtual std::string DescribeLastFailure() = 0;
  // The host path that a DOS path names, for a diagnostic; empty when it is the
  // same or cannot be told.
  virtual std::string HostPathOf(std::string_view dos_path) = 0;
  // One diagnostic line on standard error, never on standard output; the line
  // end is the back end's.
  virtual void WriteDiagnostic(std::string_view line) = 0;
};

}  // namespace kestrion
