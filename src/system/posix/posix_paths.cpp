#include "system/posix/posix_paths.h"
#include "system/posix/posix_syscalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "system/posix/posix_directory_names.h"
#include "system/posix/posix_errors.h"
#include "system/short_names.h"
#include "system/ascii_case.h"

namespace kestrion {
namespace {

constexpr std::string_view kDrivePrefix = "KESTRION_DRIVE_";

HostPathResult Failed(DosErrorCode code, std::string reason = {}) {
  HostPathResult result;
  result.error = code;
  result.reason = std::move(reason);
  return result;
}

std::string Shown(const std::string& directory) { return AbsoluteHostPath(directory); }

// A look at the path that failed for another reason than its absence (an I/O
// error, no permission): what failed is said, never "no directory".
HostPathResult LookFailed(int host_error, const std::string& path) {
  return Failed(MapHostError(host_error, MissingEntry::kDirectoryOnTheWay).code,
                Shown(path) + ": " + std::strerror(host_error));
}

// Whether the path is a directory (links followed): 0 when it is, else the
// errno of the look, ENOTDIR when it is something else.
int CheckHostDirectory(const std::string& path) {
  struct stat info;
  if (host::stat(path.empty() ? "." : path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

bool IsAbsence(int host_error) { return host_error == ENOENT || host_error == ENOTDIR; }

// Splits at both separators; empty components (doubled separators) drop out.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsPathSeparator(path[i])) {
      if (i > start) components.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

}  // namespace

HostEntryLookup HostPathResolver::LookUpLastComponent(const std::string& directory,
                                                      std::string_view name) const {
  if (!known_) return LookUpHostEntry(directory, name);
  struct stat info;
  std::string exact = JoinHostPath(directory, name);
  if (host::lstat(exact.c_str(), &info) == 0) {
    return {std::string(name), 0, S_ISDIR(info.st_mode), info};
  }
  if (errno != ENOENT) return {std::nullopt, errno};
  // The kept names answer for the other cases as the host would while nobody
  // has changed the directory: none, or the only one. Two are decided by the
  // directory's own order, which names added since its read may not keep.
  if (name != "." && name != ".." && known_->Known(directory)) {
    std::vector<std::string> names = known_->NamesInAnyCase(directory, name);
    if (names.empty()) return {std::nullopt, 0};
    if (names.size() == 1 && names.front() != name) return {names.front(), 0};
  }
  return LookUpOtherCases(directory, name, known_->UnwatchedFor(directory));
}

DriveTable::DriveTable(const std::vector<std::string>& environment) {
  for (const std::string& entry : environment) {
    std::string_view view(entry);
    if (view.size() < kDrivePrefix.size() + 2 || !view.starts_with(kDrivePrefix)) continue;
    char letter = view[kDrivePrefix.size()];
    if (letter < 'A' || letter > 'Z' || view[kDrivePrefix.size() + 1] != '=') continue;
    std::optional<std::string>& slot = directories_[letter - 'A'];
    if (slot) continue;
    slot = std::string(view.substr(kDrivePrefix.size() + 2));
  }
}

const std::string* DriveTable::Directory(char letter) const {
  if (!IsAsciiLetter(letter)) return nullptr;
  const std::optional<std::string>& slot = directories_[ToLowerAscii(letter) - 'a'];
  if (!slot || slot->empty()) return nullptr;
  return &*slot;
}

HostPathResolver::HostPathResolver(const std::vector<std::string>& environment,
                                   std::string terminal_path)
    : drives_(environment), terminal_path_(std::move(terminal_path)) {}

HostPathResult HostPathResolver::ResolveDirectory(std::string_view dos_directory) const {
  // A NUL byte would end the host's name early and so name another entry.
  if (dos_directory.find('\0') != std::string_view::npos) return Failed(dos_code::kPathNotFound);

  std::string current;
  std::string_view rest = dos_directory;
  if (rest.size() >= 2 && IsAsciiLetter(rest[0]) && rest[1] == ':') {
    const std::string* drive = drives_.Directory(rest[0]);
    if (!drive) return Failed(dos_code::kInvalidDrive);
    current = *drive;
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsPathSeparator(rest[0])) {
    current.assign(1, '/');  // assign of a literal trips a false -Wrestrict in GCC 12
  }

  bool checked = false;  // current is known to be a directory
  for (std::string_view component : Components(rest)) {
    HostEntryLookup found = LookUpHostEntry(current, component);
    if (found.error != 0) return LookFailed(found.error, current);
    if (!found.name) {
      return Failed(dos_code::kPathNotFound,
                    "no directory " + std::string(component) + " in " + Shown(current));
    }
    std::string next = JoinHostPath(current, *found.name);
    if (!found.directory) {
      int error = CheckHostDirectory(next);
      if (error != 0 && !IsAbsence(error)) return LookFailed(error, next);
      if (error != 0) return Failed(dos_code::kPathNotFound, next + " is not a directory");
    }
    current = std::move(next);
    checked = true;
  }
  // A drive's own directory is taken as named; it too has to exist.
  if (!checked) {
    int error = CheckHostDirectory(current);
    if (error != 0 && !IsAbsence(error)) return LookFailed(error, current.empty() ? "." : current);
    if (error != 0) return Failed(dos_code::kPathNotFound, "no directory " + Shown(current));
  }

  HostPathResult result;
  result.host.path = current.empty() ? "." : current;
  result.host.directory = result.host.path;
  result.host.kind = HostEntryKind::kExisting;
  return result;
}

HostPathResult HostPathResolver::Resolve(std::string_view dos_path) const {
  if (dos_path.find('\0') != std::string_view::npos) return Failed(dos_code::kFileNotFound);

  PathParts parts = SplitPath(dos_path);
  HostPathResult result = ResolveDirectory(parts.directory);
  if (!result.ok() || parts.last.empty()) return result;

  HostPath& host = result.host;
  if (std::optional<std::string> device = HostDeviceFor(parts.last, terminal_path_)) {
    host.path = *device;
    host.name = std::string(parts.last);
    host.kind = HostEntryKind::kDevice;
    return result;
  }

  HostEntryLookup found = LookUpLastComponent(host.directory, parts.last);
  if (found.error != 0) {
    return Failed(MapHostError(found.error).code,
                  Shown(JoinHostPath(host.directory, parts.last)) + ": " +
                      std::strerror(found.error));
  }
  host.name = found.name ? *found.name : std::string(parts.last);
  host.path = JoinHostPath(host.directory, host.name);
  host.kind = found.name ? HostEntryKind::kExisting : HostEntryKind::kMissing;
  result.looked = found.info;
  return result;
}

std::optional<std::string> HostDeviceFor(std::string_view last_component,
                                         const std::string& terminal_path) {
  std::string_view base = last_component.substr(0, last_component.find('.'));
  if (base.ends_with(':')) base.remove_suffix(1);  // DOS takes NUL: as NUL
  if (EqualsIgnoringAsciiCase(base, "NUL")) return std::string("/dev/null");
  if (EqualsIgnoringAsciiCase(base, "CON")) return terminal_path;
  return std::nullopt;
}

std::string AbsoluteHostPath(std::string_view path) {
  if (path.starts_with('/')) return std::string(path);
  while (path.starts_with("./")) path.remove_prefix(2);
  char* current = host::getcwd(nullptr, 0);
  // A working directory that cannot be named is shown as itself.
  if (!current) return path.empty() ? std::string(".") : std::string(path);
  std::string absolute = current;
  free(current);
  if (path.empty() || path == ".") return absolute;
  return absolute + (absolute.ends_with('/') ? "" : "/") + std::string(path);
}

std::string JoinHostPath(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

}  // namespace kestrion
