#include "kcommand/copy_file.h"
#include "system/posix/posix_syscalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "system/hosted/dos_refusals.h"
#include "system/posix/posix_directory_names.h"
#include "system/posix/posix_host_entry.h"
#include "system/posix/posix_new_file.h"

namespace kestrion::kcommand {
namespace {

constexpr const char* kCopied = "        1 file(s) copied";
constexpr const char* kNewFilePrefix = ".kcommand-";

Outcome Failed(std::string message) { return {false, std::move(message)}; }

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string HostReason(int host_error) { return std::strerror(host_error); }

std::string DescribeDosCode(DosErrorCode code) {
  switch (code) {
    case dos_code::kFileNotFound:
      return "File not found";
    case dos_code::kPathNotFound:
      return "Path not found";
    case dos_code::kAccessDenied:
      return "Access denied";
    case dos_code::kInvalidDrive:
      return "Invalid drive";
    default:
      return "Invalid path";
  }
}

// The permissions of a new file made from the source's, as cp makes them.
mode_t NewFileMode(mode_t source_mode) {
  mode_t mask = host::umask(0);
  host::umask(mask);
  return source_mode & 0777 & ~mask;
}

// A source or target descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) host::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Copies everything from one descriptor to the other; 0, or the errno of the
// read (as a negative number) or of the write that failed. The buffer is sized
// for the source: a screen file of a few KB needs no 64 KB of fresh pages.
int CopyBytes(int from, int to, const struct stat& source_info) {
  constexpr std::size_t kMost = 64 * 1024;
  std::size_t size = source_info.st_size > 0 ? static_cast<std::size_t>(source_info.st_size) + 1
                                             : kMost;
  std::size_t buffer_size = std::clamp<std::size_t>(size, 4096, kMost);
  std::unique_ptr<char[]> buffer(new char[buffer_size]);
  for (;;) {
    ssize_t got =
        RetryAfterSignal([&] { return host::read(from, buffer.get(), buffer_size); });
    if (got < 0) return -errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      ssize_t written = RetryAfterSignal([&] {
        return host::write(to, buffer.get() + done, static_cast<std::size_t>(got - done));
      });
      if (written < 0) return errno;
      done += written;
    }
  }
}

std::string CopyFailure(int result, std::string_view source, std::string_view target) {
  if (result < 0) return "Cannot read " + Quoted(source) + ": " + HostReason(-result);
  if (result == ENOSPC || result == EDQUOT || result == EFBIG) return "Insufficient disk space";
  return "Cannot write " + Quoted(target) + ": " + HostReason(result);
}

// The time of the last tidy of a directory, which a kcommand of its own process
// writes on it so that the next ones need not read it again: a neighbour who
// can write the directory can only put it off, since a time ahead of now or
// older than a few minutes means a tidy all the same.
constexpr const char* kTidiedAttribute = "user.kcommand.tidied";
constexpr time_t kTidiedLately = 10 * 60;

bool TidiedLately(const std::string& directory) {
  char value[24];
  ssize_t size = host::getxattr(directory.c_str(), kTidiedAttribute, value, sizeof value);
  if (size <= 0 || size > 19) return false;
  time_t tidied = 0;
  for (ssize_t i = 0; i < size; ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
    tidied = tidied * 10 + (value[i] - '0');
  }
  time_t now = host::time(nullptr);
  return tidied <= now && now - tidied < kTidiedLately;
}

// Where no mark can be written (no extended attributes, no write permission),
// every process tidies as before.
void MarkTidied(const std::string& directory) {
  int fd = OpenRetried(directory, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  std::string now = std::to_string(host::time(nullptr));
  host::fsetxattr(fd, kTidiedAttribute, now.data(), now.size(), 0);
  host::close(fd);
}

// Where the copy lands on the host.
struct Destination {
  std::string path;       // the file replaced or created
  std::string directory;  // where the new file is written first
  bool device = false;    // written straight, without a new file beside it
  int device_fd = -1;     // the device found under the target's name, opened and checked
  bool replaces = false;  // a file stood under the name when it was looked at
  std::optional<mode_t> replaced_mode;  // the permissions of the file replaced
};

std::string Replaced(std::string_view name) {
  return "Access denied - " + Quoted(name) + " was replaced while it was being opened";
}

// The permissions the replaced file keeps, taken from a descriptor: only while
// the name still leads to the very file that was looked at. Anything else under
// the name now gets the source's, as a new file would. The descriptor is for
// looking only (O_PATH): nothing is read, and opening it waits on nothing.
std::optional<mode_t> ModeOfReplacedFile(const std::string& path, const HostEntry& seen) {
  int fd = OpenRetried(path, O_PATH | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  Descriptor looked_at(fd);
  struct stat info;
  if (host::fstat(looked_at.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      IdentityText(info) != seen.identity) {
    return std::nullopt;
  }
  return info.st_mode & 0777;
}

// The target's refusal in kcommand's words.
Outcome RefusedTarget(const Refusal& refusal, std::string_view target) {
  switch (refusal.kind) {
    case RefusalKind::kLink:
    case RefusalKind::kDanglingLink:
      return Failed("Access denied - " + Quoted(target) + " is a symbolic link");
    case RefusalKind::kDirectory:
      return Failed("Access denied - " + Quoted(target) + " is a directory");
    case RefusalKind::kReadOnly:
      return Failed("Access denied - " + Quoted(target) + " is read-only");
    case RefusalKind::kHiddenOrSystem:
      return Failed("Access denied - " + Quoted(target) + " is hidden or system");
    default:
      return Failed("Access denied - " + Quoted(target));
  }
}

// The target as the host has it, once it is known not to be a directory.
Outcome CheckDestination(Destination& destination, const struct stat& source_info,
                         std::string_view target) {
  HostPath host{destination.path, destination.directory,
                destination.path.substr(destination.path.rfind('/') + 1), HostEntryKind::kExisting};
  HostEntry entry;
  if (HostFault fault = ExamineHostEntry(host, entry); fault.failed()) {
    return Failed("Cannot use " + Quoted(target) + ": " + fault.reason);
  }
  if (entry.kind == EntryKind::kMissing) return {true, ""};
  std::optional<Refusal> refusal = RefusalFor(DosAct::kCopyOnto, entry);
  // DOS has no links: one is neither written through nor replaced.
  if (refusal && refusal->kind == RefusalKind::kLink) return RefusedTarget(*refusal, target);
  if (entry.identity == IdentityText(source_info)) {
    return Failed("File cannot be copied onto itself");
  }
  if (refusal) return RefusedTarget(*refusal, target);
  if (entry.kind == EntryKind::kDevice) {
    // A device is written straight, but only the one looked at: never what a
    // link or another file put under the name meanwhile leads to.
    int fd = OpenWithoutWaiting(destination.path, O_WRONLY | O_NOFOLLOW);
    // A link, or a FIFO without a reader (ENXIO), stands there now.
    if (fd < 0 && (errno == ELOOP || errno == ENXIO)) return Failed(Replaced(target));
    if (fd < 0) return Failed("Cannot open " + Quoted(target) + ": " + HostReason(errno));
    struct stat info;
    if (host::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) ||
        IdentityText(info) != entry.identity) {
      host::close(fd);
      return Failed(Replaced(target));
    }
    destination.device = true;
    destination.device_fd = fd;
    return {true, ""};
  }
  destination.replaces = true;
  destination.replaced_mode = ModeOfReplacedFile(destination.path, entry);
  return {true, ""};
}

Outcome CopyToDevice(int source_fd, const struct stat& source_info, int device_fd,
                     std::string_view source, std::string_view target) {
  Descriptor out(device_fd);
  int result = CopyBytes(source_fd, out.get(), source_info);
  if (result != 0) return Failed(CopyFailure(result, source, target));
  return {true, kCopied};
}

Outcome CopyThroughNewFile(int source_fd, const struct stat& source_info,
                           const Destination& destination, std::string_view source,
                           std::string_view target, std::set<std::string>* tidied,
                           KnownDirectoryNames* known) {
  // A copy killed on the way leaves nothing: the new file has no name until it
  // is complete, or a hidden one that a later copy tidies away.
  int error = 0;
  HostNewFile file = CreateHostNewFile(destination.directory, kNewFilePrefix, 0600, error);
  if (file.fd < 0) {
    if (error == ENOSPC || error == EDQUOT) return Failed("Insufficient disk space");
    return Failed("Cannot create " + Quoted(target) + ": " + HostReason(error));
  }
  // Also where the new file has no name yet: a kill between naming it and the
  // rename leaves a hidden one all the same.
  if (!tidied) {
    RemoveStaleHostNewFiles(destination.directory, kNewFilePrefix, known);
  } else if (tidied->insert(destination.directory).second && !TidiedLately(destination.directory) &&
             RemoveStaleHostNewFiles(destination.directory, kNewFilePrefix, known)) {
    MarkTidied(destination.directory);
  }
  int result = CopyBytes(source_fd, file.fd, source_info);
  if (result == 0) {
    // Like DOS, the copy keeps the source's date and time.
    timespec times[2] = {source_info.st_atim, source_info.st_mtim};
    mode_t mode = destination.replaced_mode.value_or(NewFileMode(source_info.st_mode));
    if (host::fchmod(file.fd, mode) != 0 || host::futimens(file.fd, times) != 0) result = errno;
  }
  if (result == 0) {
    result = PutHostNewFileInPlace(file, destination.path, false,
                                   destination.replaces ? TargetNow::kMayExist
                                                        : TargetNow::kThoughtMissing);
    // A new name linked in place is one change the run's kept names can follow.
    if (result == 0 && known && !destination.replaces) {
      known->Created(destination.directory,
                     destination.path.substr(destination.path.rfind('/') + 1));
    }
  }
  if (result != 0) {
    DiscardHostNewFile(file);
    return Failed(CopyFailure(result, source, target));
  }
  return {true, kCopied};
}

// The source, opened as the file that was looked at: a link, FIFO or device put
// under its name since is refused, never read.
Outcome OpenSource(const HostPath& from, const HostEntry& seen, std::string_view source,
                   int& fd, struct stat& info) {
  fd = OpenWithoutWaiting(from.path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) {
    return Failed("Access denied - " + Quoted(source) + " is a symbolic link");
  }
  if (fd < 0) return Failed("Cannot open " + Quoted(source) + ": " + HostReason(errno));
  if (host::fstat(fd, &info) != 0) {
    return Failed("Cannot open " + Quoted(source) + ": " + HostReason(errno));
  }
  if (!S_ISREG(info.st_mode) || IdentityText(info) != seen.identity) {
    return Failed(Replaced(source));
  }
  return {true, ""};
}

}  // namespace

Outcome CopyOneFile(const HostPathResolver& paths, std::string_view source,
                    std::string_view target, std::set<std::string>* tidied) {
  HostPathResult from = paths.Resolve(source);
  if (!from.ok()) return Failed(DescribeDosCode(from.error) + " - " + Quoted(source));
  HostEntry source_entry;
  // A name that cannot even be looked at is no file a copy sees.
  if (ExamineHostEntry(from.host, source_entry, from.looked ? &*from.looked : nullptr).failed()) {
    return Failed("File not found - " + Quoted(source));
  }
  if (std::optional<Refusal> refusal = RefusalFor(DosAct::kCopyFrom, source_entry)) {
    switch (refusal->kind) {
      case RefusalKind::kDevice:
        // A device file of the host's, named by its path, is just no single file.
        if (source_entry.checked_at_open) {
          return Failed("Only single files can be copied - " + Quoted(source) + " is not one");
        }
        return Failed("Copying from a device is not supported - " + Quoted(source));
      case RefusalKind::kLink:
        return Failed("Access denied - " + Quoted(source) + " is a symbolic link");
      case RefusalKind::kDirectory:
      case RefusalKind::kNotRegular:
      case RefusalKind::kWaits:
        return Failed("Only single files can be copied - " + Quoted(source) + " is not one");
      default:
        return Failed("File not found - " + Quoted(source));
    }
  }

  HostPathResult to = paths.Resolve(target);
  if (!to.ok()) return Failed(DescribeDosCode(to.error) + " - " + Quoted(target));
  Destination destination;
  destination.path = to.host.path;
  destination.directory = to.host.directory;
  destination.device = to.host.kind == HostEntryKind::kDevice;
  if (to.host.kind == HostEntryKind::kExisting) {
    HostEntry target_entry;
    ExamineHostEntry(to.host, target_entry);
    if (target_entry.link) {
      return Failed("Access denied - " + Quoted(target) + " is a symbolic link");
    }
    if (target_entry.kind == EntryKind::kDirectory) {
      // The directory receives the file under the source's own name.
      HostEntryLookup inside = LookUpHostEntry(to.host.path, from.host.name);
      destination.directory = to.host.path;
      destination.path = JoinHostPath(to.host.path, inside.name ? *inside.name : from.host.name);
    }
  }

  int source_fd = -1;
  struct stat source_info;
  Outcome opened = OpenSource(from.host, source_entry, source, source_fd, source_info);
  Descriptor in(source_fd);
  if (!opened.ok) return opened;
  if (destination.device) {
    destination.device_fd = OpenWithoutWaiting(destination.path, O_WRONLY);
    if (destination.device_fd < 0) {
      return Failed("Cannot open " + Quoted(target) + ": " + HostReason(errno));
    }
  } else {
    Outcome checked = CheckDestination(destination, source_info, target);
    if (!checked.ok) return checked;
  }
  if (destination.device) {
    return CopyToDevice(in.get(), source_info, destination.device_fd, source, target);
  }
  return CopyThroughNewFile(in.get(), source_info, destination, source, target, tidied,
                            paths.known_names());
}

bool NameTheSameFile(const HostPathResolver& paths, std::string_view a, std::string_view b) {
  HostPathResult first = paths.Resolve(a);
  // Output to a device destroys no file, whatever the other name is: "> nul", the
  // usual case, costs no look-up of the other.
  if (!first.ok() || first.host.kind == HostEntryKind::kDevice) return false;
  HostPathResult second = paths.Resolve(b);
  if (!second.ok() || second.host.kind == HostEntryKind::kDevice) return false;
  struct stat one, other;
  if (first.host.kind == HostEntryKind::kExisting && second.host.kind == HostEntryKind::kExisting) {
    return host::stat(first.host.path.c_str(), &one) == 0 && host::stat(second.host.path.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
  }
  // A name not there yet is the same when it would be made in the same directory.
  return host::stat(first.host.directory.c_str(), &one) == 0 &&
         host::stat(second.host.directory.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino && EqualsIgnoringAsciiCase(first.host.name, second.host.name);
}

int OpenOutput(const HostPathResolver& paths, std::string_view name, std::string& error) {
  return OpenOutput(paths.Resolve(name), name, error);
}

int OpenOutput(const HostPathResult& resolved, std::string_view name, std::string& error) {
  if (!resolved.ok()) {
    error = DescribeDosCode(resolved.error) + " - " + Quoted(name);
    return -1;
  }
  if (resolved.host.kind == HostEntryKind::kDevice) {
    int fd = OpenWithoutWaiting(resolved.host.path, O_WRONLY);
    if (fd < 0) error = "Cannot open " + Quoted(name) + ": " + HostReason(errno);
    return fd;
  }
  if (resolved.host.kind == HostEntryKind::kMissing) {
    // Exclusive: a link or FIFO planted since the look-up is not opened.
    int fd = OpenWithoutWaiting(resolved.host.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) error = "Cannot open " + Quoted(name) + ": " + HostReason(errno);
    return fd;
  }
  HostEntry entry;
  if (HostFault fault = ExamineHostEntry(resolved.host, entry); fault.failed()) {
    error = "Cannot open " + Quoted(name) + ": " + fault.reason;
    return -1;
  }
  if (RefusalFor(DosAct::kSendOutput, entry)) {
    error = "Access denied - " + Quoted(name);
    return -1;
  }
  // Opened without emptying it: only the file that was looked at is emptied.
  int fd = OpenWithoutWaiting(resolved.host.path, O_WRONLY | O_NOFOLLOW);
  // A link, or a FIFO without a reader (ENXIO), stands there now: refused as
  // one that was there at the look-up is.
  if (fd < 0 && errno != ELOOP && errno != ENXIO) {
    error = "Cannot open " + Quoted(name) + ": " + HostReason(errno);
    return -1;
  }
  struct stat info;
  if (fd < 0 || host::fstat(fd, &info) != 0 || IdentityText(info) != entry.identity) {
    if (fd >= 0) host::close(fd);
    error = "Access denied - " + Quoted(name);
    return -1;
  }
  if (entry.kind == EntryKind::kFile && host::ftruncate(fd, 0) != 0) {
    error = "Cannot open " + Quoted(name) + ": " + HostReason(errno);
    host::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace kestrion::kcommand
