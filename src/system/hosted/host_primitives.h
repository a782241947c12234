// The small interface below the hosted DOS: what a host does with names, files,
// directories and programs, without any of DOS's meaning. The hosted DOS
// (hosted_dos_services.h) decides what DOS allows and what it answers; a host
// (posix/, win32/) only looks things up, opens, reads, writes, renames, lists,
// locks and starts, and says in DOS's codes how a call of its own failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_services.h"

namespace kestrion {

// How a host call failed, as a DOS service would report it: its code (0 for no
// failure), the critical-error call-out's code when a device failed, and the
// host's own reason for a sysop (empty: DOS's words for the code).
struct HostFault {
  DosErrorCode code = 0;
  std::optional<std::uint8_t> critical;
  std::string reason;
  // The name stood for another file by the time it was opened than when it was
  // looked at: another look may find what it stands for now.
  bool replaced_since_look = false;

  bool failed() const { return code != 0; }
};

inline HostFault NoFault() { return {}; }
inline HostFault FaultOf(DosErrorCode code, std::string reason = {}) {
  return {code, std::nullopt, std::move(reason)};
}
inline HostFault ReplacedSinceLook() {
  HostFault fault = FaultOf(dos_code::kAccessDenied,
                            "replaced by another file while it was being opened");
  fault.replaced_since_look = true;
  return fault;
}

// What a name stands for on the host.
enum class EntryKind : std::uint8_t {
  kMissing,       // nothing, in a directory that exists
  kFile,          // a regular file
  kDirectory,
  kDevice,        // NUL, CON or another character device, written and read straight
  kWaits,         // a FIFO or socket: opening or reading it waits for another side
  kDanglingLink,  // a symbolic link that leads nowhere
  kOther,         // anything else the host has
};

// One look at a name: what it is, with its DOS attributes. A link's kind and
// attributes are those of what it leads to.
struct HostEntry {
  EntryKind kind = EntryKind::kMissing;
  bool link = false;  // the name itself is a symbolic link
  bool read_only = false;
  bool hidden = false;
  bool system = false;
  bool archive = false;
  std::string identity;   // the same for every name of one file; empty when there is none
  std::string host_path;  // the host's name for it (as written, when it is missing)
  std::string directory;  // the host directory that holds it
  std::string name;       // its name there, as found or as written
  // Whether an open must find this very file: not for a DOS device name (NUL,
  // CON), which leads wherever the host keeps that device.
  bool checked_at_open = true;

  // What DOS's listings and deletions see: no directory, device, link, hidden
  // or system file.
  bool ordinary() const {
    return kind == EntryKind::kFile && !link && !hidden && !system;
  }
};

// How a program that ran ended: as 4Dh gives it, and its exit code whole where
// the host's codes are wider than 4Dh's byte.
struct ChildEnding {
  std::uint16_t return_code = 0;
  std::optional<std::uint32_t> exit_code;
};

// A host's open file: a descriptor or a handle, as the host has it.
using HostFile = std::intptr_t;

enum class OpenIntent {
  kRead,
  kWrite,
  kCreate,  // made anew where nothing is, else the file looked at is emptied
};

// A name as a directory read gives it: the host's own, and the DOS name a
// listing matches (the host's short name, or the name itself when it is one).
struct ListedName {
  std::string host_name;
  std::string short_name;
};

class HostPrimitives {
 public:
  virtual ~HostPrimitives() = default;

  // The entry a DOS path names. A missing last component is no failure (kind
  // kMissing); a missing directory on the way, a drive the host has not, a
  // path the host cannot name are.
  virtual HostFault LookUp(std::string_view dos_path, HostEntry& entry) = 0;
  // The host directory a DOS directory part names ("", "X:", or ending in a
  // separator).
  virtual HostFault LookUpDirectory(std::string_view dos_directory,
                                    std::string& host_directory) = 0;
  // An entry that a read of the directory gave, as it is now: missing when it
  // is gone (under its DOS name: another case of it on a host that has cases
  // still counts).
  virtual HostFault LookUpListed(const std::string& host_directory, const ListedName& listed,
                                 HostEntry& entry) = 0;
  // The names of a directory, in directory order. With only_name (a DOS name
  // without wildcards), the names that can be that one are enough.
  virtual HostFault ReadDirectory(const std::string& host_directory, std::string_view only_name,
                                  std::vector<ListedName>& names) = 0;

  // Opens the entry that was looked at. The open file is checked against the
  // look: anything else put under the name meanwhile is refused (05h), never
  // read, written or emptied. Nothing is waited on.
  virtual HostFault Open(const HostEntry& seen, OpenIntent intent, HostFile& file) = 0;
  // A read of a device whose other side has gone gives 0 bytes.
  virtual HostFault Read(HostFile file, std::uint8_t* buffer, std::size_t size,
                         std::size_t& count) = 0;
  // Writes all of it; a full disk takes what fits and the count says so.
  virtual HostFault Write(HostFile file, const std::uint8_t* data, std::size_t size,
                          std::size_t& count) = 0;
  // The file ends at its position; a device has none, and nothing happens.
  virtual HostFault CutAtPosition(HostFile file) = 0;
  virtual HostFault SeekFromStart(HostFile file, std::uint32_t offset) = 0;
  // 44h/00h's answer for the open file.
  virtual HostFault GetDeviceInformation(HostFile file, std::uint16_t& info) = 0;
  // Raw input on a terminal or console, until the file is closed.
  virtual void EnterRawMode(HostFile file) = 0;
  virtual HostFault Close(HostFile file) = 0;
  // The identity of the open file, in the form of HostEntry::identity.
  virtual HostFault IdentityOfOpen(HostFile file, std::string& identity) = 0;

  virtual HostFault Delete(const HostEntry& file) = 0;
  // Renames the file to a name of its directory under which nothing may be,
  // and gives that name's path; fails with 50h (file exists) when something is
  // there. The new name is hidden on the host (by its dot, or by an attribute
  // the host gives it).
  virtual HostFault RenameAside(const HostEntry& file, const std::string& aside_name,
                                std::string& aside_path) = 0;
  // Renames it back, shown again as it was, to a path that must be free.
  virtual HostFault RenameBack(const std::string& aside_path, const std::string& path) = 0;
  // Deletes a name that a directory read gave; a name gone already, or that a
  // directory took, is no failure.
  virtual HostFault DeleteListed(const std::string& host_directory, const std::string& name) = 0;
  // A host directory and a name in it, as one host path.
  virtual std::string JoinPath(std::string_view host_directory, std::string_view name) const = 0;
  // What set-aside names end in on this host.
  virtual std::string_view SetAsideEnding() const = 0;

  // A new, empty, hidden file beside the file the entry names (through a link,
  // beside what it leads to), owned and shared as that one is; with nothing
  // there, to take the name as written.
  virtual HostFault CreateNewFile(const HostEntry& target, HostFile& file) = 0;
  // Flushed to disk, and put in the target's place in one step where the host
  // can; gives the file up. On failure the new file is gone and the old one
  // stays.
  virtual HostFault PutNewFileInPlace(HostFile file) = 0;
  virtual void DiscardNewFile(HostFile file) = 0;
  // Where PutNewFileInPlace takes two steps: the complete new file that a run
  // killed between them left beside the missing file the entry names, opened,
  // with held the file that run had locked (the same file where there is no
  // other); found false when there is none. A host that replaces a file in one
  // step never leaves one.
  virtual HostFault OpenLeftNewFile(const HostEntry&, HostFile&, HostFile&, bool& found) {
    found = false;
    return NoFault();
  }
  // Renames that open file to the entry's name, which must still be free (put
  // false when it is not), removes the rest of what the killed run left, and
  // closes both files.
  virtual HostFault PutLeftNewFileInPlace(HostFile, HostFile, const HostEntry&, bool& put) {
    put = false;
    return NoFault();
  }

  // The file that the run's lock is taken on for the file the entry names: a
  // hidden file of its own beside it (beside what a link leads to), named for
  // it, made when make and there is none, and never renamed or removed, so that
  // a lock on it reaches every run on that file, also through a share that
  // passes locks on. Opened without following a link or waiting, and refused
  // (05h) when it is no regular file. found false where there is none to be
  // had: the directory takes no new file (read-only, full), the name would be
  // too long, or none is there and make is false.
  virtual HostFault OpenLockFile(const HostEntry&, bool, HostFile&, bool& found) {
    found = false;
    return NoFault();
  }
  // An exclusive lock on the open file, on a file of its own that lasts to the
  // end of the process; taken false when another process holds one.
  virtual HostFault TryLock(HostFile file, bool& taken, HostFile& lock) = 0;
  virtual void ReleaseLock(HostFile lock) = 0;
  virtual int LockWaitMs() const = 0;
  virtual void Pause(int milliseconds) = 0;

  // Whether the host starts the file as a program (after DOS's own refusals):
  // 0Bh for a file of another kind.
  virtual HostFault CheckProgram(const HostEntry& program) = 0;
  // Starts it with the command tail and waits: how it ended, as 4Dh gives it,
  // and its exit code whole where the host's codes are wider than that.
  virtual HostFault Run(const HostEntry& program, std::string_view command_tail,
                        ChildEnding& ending) = 0;
  virtual InterpreterSyntax GetInterpreterSyntax() const = 0;

  virtual std::uint32_t LargestMemoryBlock() = 0;
  virtual void WriteCharacter(std::uint8_t byte) = 0;
  virtual std::string GetCommandTail() = 0;
  // The command line parted into arguments by the host's own rule.
  virtual std::vector<std::string> GetCommandArguments() = 0;
  virtual std::vector<std::string> GetEnvironment() = 0;
  virtual void WriteDisplay(std::string_view text) = 0;
  virtual void WriteDiagnostic(std::string_view line) = 0;

  // For a sysop's diagnostic: the host's words for a DOS code of a failure it
  // found (empty: DOS's own), a host path as it is shown, and the host path of
  // a DOS path when it differs.
  virtual std::string ReasonFor(DosErrorCode code, std::string_view dos_path) const = 0;
  virtual std::string ShownHostPath(std::string_view host_path) const = 0;
  virtual std::string HostPathOf(std::string_view dos_path) = 0;
  // The host's words for a file DOS sees as read-only.
  virtual std::string_view ReadOnlyWords() const = 0;
};

}  // namespace kestrion
