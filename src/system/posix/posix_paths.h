// How a DOS path names something on the host. Both "\" and "/" separate; a
// leading "X:" is drive X, the host directory named by KESTRION_DRIVE_X; without
// a drive a path starts at the current directory, with a leading separator at
// the host root. Each component is matched case-insensitively (ASCII letters),
// an exact match first; a last component that does not exist keeps the case in
// which it was written, so that a new file gets that name. NUL and CON, with any
// extension and in any existing directory, are the null device and the terminal.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_services.h"
#include "system/posix/posix_case_variants.h"
#include "system/ascii_case.h"

namespace kestrion {

class KnownDirectoryNames;

// The host directories that stand for drive letters.
class DriveTable {
 public:
  DriveTable() = default;
  // From the KESTRION_DRIVE_A to KESTRION_DRIVE_Z entries; the first entry of a
  // name counts, an empty value maps nothing.
  explicit DriveTable(const std::vector<std::string>& environment);

  // The host directory of a drive letter in either case, or nullptr.
  const std::string* Directory(char letter) const;

 private:
  std::array<std::optional<std::string>, 26> directories_;
};

enum class HostEntryKind {
  kMissing,   // the directory exists, the last component does not
  kExisting,  // a host entry of any type (the directory itself for a path ending in a separator)
  kDevice,    // NUL or CON
};

struct HostPath {
  std::string path;       // what to hand to the host
  std::string directory;  // the host directory holding it ("." for the current one)
  std::string name;       // the last component as found on the host, or as written
  HostEntryKind kind = HostEntryKind::kMissing;
};

struct HostPathResult {
  DosErrorCode error = 0;  // 0 when the path resolved; else 03h, 0Fh, ...
  std::string reason;      // where the resolution stopped, in host terms, when that is known
  HostPath host;
  // The last component's own status as the resolution took it, for a look at
  // the entry made right after; never for one made after anything else.
  std::optional<struct stat> looked = std::nullopt;

  bool ok() const { return error == 0; }
};

class HostPathResolver {
 public:
  // The environment is the one the program was given (NAME=value entries).
  explicit HostPathResolver(const std::vector<std::string>& environment,
                            std::string terminal_path = "/dev/tty");

  // A whole path: the entry it names. A missing directory on the way gives 03h, a
  // drive without a host directory 0Fh; a missing last component is no error here.
  HostPathResult Resolve(std::string_view dos_path) const;

  // A directory part as SplitPath gives it: empty, or ending in a separator or a
  // drive ":". The result's path is the host directory.
  HostPathResult ResolveDirectory(std::string_view dos_directory) const;

  const std::string& terminal_path() const { return terminal_path_; }

  // The names of directories the run has read and watched: a last component in
  // one of them is found there without a look at the host. Null for none.
  void UseKnownNames(KnownDirectoryNames* known) { known_ = known; }
  KnownDirectoryNames* known_names() const { return known_; }

 private:
  HostEntryLookup LookUpLastComponent(const std::string& directory, std::string_view name) const;

  DriveTable drives_;
  std::string terminal_path_;
  KnownDirectoryNames* known_ = nullptr;
};

// Whether the last component of a path names a DOS device (NUL, CON), and which
// host device stands for it.
std::optional<std::string> HostDeviceFor(std::string_view last_component,
                                         const std::string& terminal_path);

// A host path as a sysop can find it from anywhere: a relative one joined to the
// current directory.
std::string AbsoluteHostPath(std::string_view path);

// A host directory and a name in it, as one host path.
std::string JoinHostPath(std::string_view directory, std::string_view name);

}  // namespace kestrion
