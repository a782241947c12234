#include "system/posix/posix_host_primitives.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "errors/diagnostics.h"
#include "system/posix/posix_attributes.h"
#include "system/posix/posix_dos_services.h"
#include "system/posix/posix_errors.h"
#include "system/posix/posix_host_entry.h"
#include "system/posix/posix_lock_file.h"
#include "system/posix/posix_process.h"
#include "system/posix/posix_syscalls.h"
#include "system/posix/posix_terminal.h"
#include "system/short_names.h"
#include "system/ascii_case.h"

namespace kestrion {
namespace {

constexpr std::uint32_t kMostParagraphs = 0xFFFF;
constexpr const char* kReplacementPrefix = ".kestrn-";
constexpr const char* kReadOnlyReason =
    "read-only (its owner's write bit is clear, or user.DOSATTRIB has 01h)";

// A device that has nothing more to give: the null device always, a terminal or
// pipe when a poll shows that the other side has hung up and no byte is left.
bool InputHasEnded(int fd, const struct stat& info) {
  struct stat null_device;
  if (S_ISCHR(info.st_mode) && host::stat("/dev/null", &null_device) == 0 &&
      info.st_rdev == null_device.st_rdev) {
    return true;
  }
  pollfd request{fd, POLLIN, 0};
  if (RetryAfterSignal([&] { return host::poll(&request, 1, 0); }) <= 0) return false;
  return (request.revents & POLLHUP) != 0 && (request.revents & POLLIN) == 0;
}

// The replacement gets the old file's permission bits, owner and DOS attributes.
// Only root may give a file away; another user's replacement becomes theirs.
void CopyFileOwnership(int fd, const std::string& old_path, const struct stat& old_file) {
  host::fchmod(fd, old_file.st_mode & 07777);
  // Failing both, the new file keeps the user's own group as well.
  bool owned_alike = host::fchown(fd, old_file.st_uid, old_file.st_gid) == 0 ||
                     host::fchown(fd, static_cast<uid_t>(-1), old_file.st_gid) == 0;
  static_cast<void>(owned_alike);
  char value[64];
  ssize_t size = host::getxattr(old_path.c_str(), "user.DOSATTRIB", value, sizeof value);
  if (size > 0) host::fsetxattr(fd, "user.DOSATTRIB", value, static_cast<std::size_t>(size), 0);
}

// What the host starts: an ELF program or a script that names its interpreter.
bool LooksLikeProgram(const unsigned char* start, ssize_t size) {
  if (size >= 4 && start[0] == 0x7F && start[1] == 'E' && start[2] == 'L' && start[3] == 'F') {
    return true;
  }
  return size >= 2 && start[0] == '#' && start[1] == '!';
}

int Descriptor(HostFile file) { return static_cast<int>(file); }

}  // namespace

std::uint32_t ParagraphsWithinLimits(unsigned long long address_space_limit,
                                     unsigned long long data_limit) {
  unsigned long long limit = RLIM_INFINITY;
  if (address_space_limit != RLIM_INFINITY) limit = address_space_limit;
  if (data_limit != RLIM_INFINITY) limit = std::min(limit, data_limit);
  if (limit == RLIM_INFINITY) return kMostParagraphs;
  return static_cast<std::uint32_t>(std::min<unsigned long long>(limit / 16, kMostParagraphs));
}

PosixHostPrimitives::PosixHostPrimitives(const PosixHostSetup& setup)
    : arguments_(setup.arguments),
      environment_(setup.environment),
      terminal_path_(setup.terminal_path),
      standard_output_(setup.standard_output),
      standard_error_(setup.standard_error),
      lock_wait_ms_(setup.lock_wait_ms),
      paths_(setup.environment, setup.terminal_path),
      built_in_(setup.built_in_interpreter) {
  // Console output never fails: a reader that went away must not end the process.
  host::signal(SIGPIPE, SIG_IGN);
}

PosixHostPrimitives::~PosixHostPrimitives() {
  for (auto& [fd, mode] : saved_modes_) RestoreTerminalMode(fd, mode);
}

HostFault PosixHostPrimitives::LookUp(std::string_view dos_path, HostEntry& entry) {
  HostPathResult resolved = paths_.Resolve(dos_path);
  if (!resolved.ok()) return FaultOf(resolved.error, resolved.reason);
  return ExamineHostEntry(resolved.host, entry, resolved.looked ? &*resolved.looked : nullptr);
}

HostFault PosixHostPrimitives::LookUpDirectory(std::string_view dos_directory,
                                               std::string& host_directory) {
  HostPathResult resolved = paths_.ResolveDirectory(dos_directory);
  if (!resolved.ok()) return FaultOf(resolved.error, resolved.reason);
  host_directory = resolved.host.path;
  return NoFault();
}

HostFault PosixHostPrimitives::LookUpListed(const std::string& host_directory,
                                            const ListedName& listed, HostEntry& entry) {
  entry = HostEntry{};
  // An entry counts as still there while a file of its DOS name is: when two
  // host names differ only in case, deleting the name once takes either of
  // them, and the other is still to be listed under it.
  HostEntryLookup current = LookUpHostEntry(host_directory, listed.host_name);
  if (current.error != 0) return FaultOfHost(current.error, MissingEntry::kDirectoryOnTheWay);
  if (!current.name) return NoFault();
  return ExamineListedEntry(host_directory, *current.name, entry,
                            current.info ? &*current.info : nullptr);
}

HostFault PosixHostPrimitives::ReadDirectory(const std::string& host_directory,
                                             std::string_view only_name,
                                             std::vector<ListedName>& names) {
  auto take = [&names](const std::vector<std::string>& host_names) {
    for (const std::string& name : host_names) {
      names.push_back({name, ShortNameOf(name).value_or(std::string())});
    }
  };
  // The names a listing kept serve while nobody else has changed the directory.
  if (known_names_.Known(host_directory)) {
    if (only_name.empty()) {
      known_names_.VisitNames(host_directory, [&names](const std::string& name) {
        names.push_back({name, ShortNameOf(name).value_or(std::string())});
      });
    } else {
      take(known_names_.NamesInAnyCase(host_directory, only_name));
    }
    return NoFault();
  }
  UnwatchedNames* unwatched = known_names_.UnwatchedFor(host_directory);
  if (!only_name.empty() && unwatched) {
    // Where no watch sees the changes, the names read once in the run choose
    // the other cases; the exact name is looked at itself, as a sweep would.
    if (std::optional<std::vector<std::string>> kept =
            unwatched->NamesInAnyCase(host_directory, only_name)) {
      std::string exact(only_name);
      struct stat info;
      bool there = host::lstat(JoinHostPath(host_directory, exact).c_str(), &info) == 0;
      if (!there && errno != ENOENT) return FaultOfHost(errno, MissingEntry::kDirectoryOnTheWay);
      bool listed = std::find(kept->begin(), kept->end(), exact) != kept->end();
      if (there && !listed) kept->push_back(exact);
      if (!there && listed) std::erase(*kept, exact);
      if (kept->size() <= 1) {
        take(*kept);
        return NoFault();
      }
    }
  }
  // Trying the case variants costs less than reading a large directory. With
  // two of them there the directory's own order decides, so it is read after
  // all, and so it is where the names read can serve the run's later look-ups
  // and the name has more than a few cases.
  if (!only_name.empty() && (!unwatched || !CaseVariants(only_name, kFewCaseVariants).empty())) {
    std::vector<std::string> found;
    HostEntryLookup tried = FindCaseVariants(host_directory, only_name, found);
    if (tried.error != 0 && tried.error != ENAMETOOLONG) {
      return FaultOfHost(tried.error, MissingEntry::kDirectoryOnTheWay);
    }
    if (tried.error == 0 && found.size() <= 1) {
      take(found);
      return NoFault();
    }
  }
  // The directory is there, or the look-up would not have come so far: any
  // failure now is of the directory, never "no file matches".
  bool watched = known_names_.Watch(host_directory);
  DIR* dir = host::opendir(host_directory.empty() ? "." : host_directory.c_str());
  if (!dir) return FaultOfHost(errno, MissingEntry::kDirectoryOnTheWay);
  // Its times before the read tell the run's later look-ups whether it changed.
  struct stat before;
  bool stamped = !watched && unwatched && host::fstat(dirfd(dir), &before) == 0;
  std::vector<std::string> read;
  int error = 0;
  while (dirent* entry = NextDirectoryEntry(dir, error)) read.emplace_back(entry->d_name);
  host::closedir(dir);
  if (error != 0) return FaultOfHost(error, MissingEntry::kDirectoryOnTheWay);
  take(read);
  if (watched) known_names_.Keep(host_directory, std::move(read));
  if (stamped) unwatched->Keep(host_directory, before, std::move(read));
  return NoFault();
}

HostFault PosixHostPrimitives::Open(const HostEntry& seen, OpenIntent intent, HostFile& file) {
  int flags = intent == OpenIntent::kRead ? O_RDONLY : O_WRONLY;
  bool existing = seen.kind != EntryKind::kMissing;
  // Exclusive: a link planted since the look-up is not followed.
  if (!existing) flags |= O_CREAT | O_EXCL;
  // Without waiting: a FIFO put under the name since the look-up cannot hold
  // the run, and is refused below as a file other than the one looked at.
  int fd = OpenWithoutWaiting(seen.host_path, flags, 0666);
  bool checked = existing && seen.checked_at_open;
  // A file opened for writing is no FIFO without a reader: one is there now.
  if (fd < 0 && checked && seen.kind == EntryKind::kFile && errno == ENXIO) {
    return ReplacedSinceLook();
  }
  if (fd < 0) return FaultOfHost(errno);
  if (checked) {
    struct stat info;
    if (host::fstat(fd, &info) != 0) {
      int error = errno;
      host::close(fd);
      return FaultOfHost(error);
    }
    if (IdentityText(info) != seen.identity) {
      host::close(fd);
      return ReplacedSinceLook();
    }
    // Emptied only once it is known to be the file that was looked at.
    if (intent == OpenIntent::kCreate && seen.kind == EntryKind::kFile &&
        host::ftruncate(fd, 0) != 0) {
      int error = errno;
      host::close(fd);
      return FaultOfHost(error);
    }
    if (S_ISREG(info.st_mode)) plain_files_.insert(fd);
  }
  file = fd;
  return NoFault();
}

HostFault PosixHostPrimitives::Read(HostFile file, std::uint8_t* buffer, std::size_t size,
                                    std::size_t& count) {
  ssize_t got = RetryAfterSignal([&] { return host::read(Descriptor(file), buffer, size); });
  if (got < 0) return FaultOfHost(errno);
  count = static_cast<std::size_t>(got);
  return NoFault();
}

HostFault PosixHostPrimitives::Write(HostFile file, const std::uint8_t* data, std::size_t size,
                                     std::size_t& count) {
  count = 0;
  while (count < size) {
    ssize_t written = RetryAfterSignal(
        [&] { return host::write(Descriptor(file), data + count, size - count); });
    if (written < 0) {
      // A full disk takes what fits; the caller sees the shorter count.
      if (IsDiskFull(errno)) return NoFault();
      return FaultOfHost(errno);
    }
    count += static_cast<std::size_t>(written);
  }
  return NoFault();
}

HostFault PosixHostPrimitives::CutAtPosition(HostFile file) {
  int fd = Descriptor(file);
  struct stat status;
  if (host::fstat(fd, &status) != 0) return FaultOfHost(errno);
  if (!S_ISREG(status.st_mode)) return NoFault();
  off_t position = host::lseek(fd, 0, SEEK_CUR);
  if (position < 0 || host::ftruncate(fd, position) != 0) return FaultOfHost(errno);
  return NoFault();
}

HostFault PosixHostPrimitives::SeekFromStart(HostFile file, std::uint32_t offset) {
  if (host::lseek(Descriptor(file), static_cast<off_t>(offset), SEEK_SET) < 0 &&
      errno != ESPIPE) {
    return FaultOfHost(errno);
  }
  return NoFault();
}

HostFault PosixHostPrimitives::GetDeviceInformation(HostFile file, std::uint16_t& info) {
  int fd = Descriptor(file);
  if (plain_files_.count(fd)) {
    info = 0;
    return NoFault();
  }
  struct stat status;
  if (host::fstat(fd, &status) != 0) return FaultOfHost(errno);
  if (S_ISREG(status.st_mode)) {
    info = 0;
  } else {
    info = device_info::kCharacterDevice;
    if (!InputHasEnded(fd, status)) info |= device_info::kInputNotEnded;
  }
  return NoFault();
}

void PosixHostPrimitives::EnterRawMode(HostFile file) {
  int fd = Descriptor(file);
  if (saved_modes_.count(fd)) return;
  if (std::optional<termios> mode = ::kestrion::EnterRawMode(fd)) saved_modes_[fd] = *mode;
}

HostFault PosixHostPrimitives::Close(HostFile file) {
  int fd = Descriptor(file);
  if (auto it = saved_modes_.find(fd); it != saved_modes_.end()) {
    RestoreTerminalMode(fd, it->second);
    saved_modes_.erase(it);
  }
  plain_files_.erase(fd);
  // On Linux the descriptor is gone even when close is interrupted.
  if (host::close(fd) != 0 && errno != EINTR) return FaultOfHost(errno);
  return NoFault();
}

HostFault PosixHostPrimitives::IdentityOfOpen(HostFile file, std::string& identity) {
  struct stat info;
  if (host::fstat(Descriptor(file), &info) != 0) return FaultOfHost(errno);
  identity = IdentityText(info);
  return NoFault();
}

HostFault PosixHostPrimitives::Delete(const HostEntry& file) {
  if (host::unlink(file.host_path.c_str()) != 0) return FaultOfHost(errno);
  known_names_.Deleted(file.directory, file.name);
  return NoFault();
}

HostFault PosixHostPrimitives::RenameAside(const HostEntry& file, const std::string& aside_name,
                                           std::string& aside_path) {
  std::string aside = JoinHostPath(file.directory, aside_name);
  struct stat existing;
  if (host::lstat(aside.c_str(), &existing) == 0) return FaultOf(dos_code::kFileExists);
  if (errno != ENOENT) return FaultOfHost(errno);
  if (host::rename(file.host_path.c_str(), aside.c_str()) != 0) return FaultOfHost(errno);
  known_names_.Renamed(file.directory, file.name, aside_name);
  aside_path = aside;
  return NoFault();
}

HostFault PosixHostPrimitives::RenameBack(const std::string& aside_path, const std::string& path) {
  // A file there now is not replaced by the old one.
  struct stat existing;
  if (host::lstat(path.c_str(), &existing) == 0) {
    return FaultOf(dos_code::kAccessDenied, "a file has its name again");
  }
  if (errno != ENOENT) return FaultOfHost(errno);
  if (host::rename(aside_path.c_str(), path.c_str()) != 0) return FaultOfHost(errno);
  return NoFault();
}

HostFault PosixHostPrimitives::DeleteListed(const std::string& host_directory,
                                            const std::string& name) {
  std::string path = JoinHostPath(host_directory, name);
  // A directory that took such a name is not the run's; a name gone already is no failure.
  if (host::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR) {
    return FaultOfHost(errno);
  }
  known_names_.Deleted(host_directory, name);
  return NoFault();
}

std::string PosixHostPrimitives::JoinPath(std::string_view host_directory,
                                          std::string_view name) const {
  return JoinHostPath(host_directory, name);
}

HostFault PosixHostPrimitives::CreateNewFile(const HostEntry& target, HostFile& file) {
  std::string target_path = target.host_path;
  struct stat old_file{};
  bool replaces_a_file = target.kind == EntryKind::kFile;
  if (replaces_a_file) {
    // Through a link the file it leads to is replaced, and the link stays.
    char* real = host::realpath(target.host_path.c_str(), nullptr);
    if (!real) return FaultOfHost(errno);
    target_path = real;
    free(real);
    if (host::stat(target_path.c_str(), &old_file) != 0) return FaultOfHost(errno);
  }
  std::size_t slash = target_path.rfind('/');
  std::string directory =
      slash == std::string::npos ? std::string(".") : target_path.substr(0, slash + 1);
  // Readable by its owner only until it has the old file's permissions.
  int error = 0;
  HostNewFile made =
      CreateHostNewFile(directory, kReplacementPrefix, replaces_a_file ? 0600 : 0666, error);
  if (made.fd < 0) return FaultOfHost(error);
  if (replaces_a_file) CopyFileOwnership(made.fd, target_path, old_file);
  RemoveStaleHostNewFiles(directory, kReplacementPrefix);
  file = made.fd;
  new_files_[made.fd] = {std::move(made), std::move(target_path)};
  return NoFault();
}

HostFault PosixHostPrimitives::PutNewFileInPlace(HostFile file) {
  int fd = Descriptor(file);
  auto made = new_files_.find(fd);
  if (made == new_files_.end()) return FaultOf(dos_code::kInvalidHandle);
  NewFile new_file = std::move(made->second);
  new_files_.erase(made);
  if (int error = PutHostNewFileInPlace(new_file.file, new_file.target, true)) {
    return FaultOfHost(error);
  }
  return NoFault();
}

void PosixHostPrimitives::DiscardNewFile(HostFile file) {
  int fd = Descriptor(file);
  auto made = new_files_.find(fd);
  if (made == new_files_.end()) return;
  DiscardHostNewFile(made->second.file);
  new_files_.erase(made);
}

HostFault PosixHostPrimitives::OpenLockFile(const HostEntry& target, bool make, HostFile& file,
                                            bool& found) {
  found = false;
  int fd = -1;
  int error = 0;
  std::string name;
  switch (OpenHostLockFile(target.host_path, make, fd, error, name)) {
    case LockFileOpen::kOpened:
      found = true;
      file = fd;
      return NoFault();
    case LockFileOpen::kNone:
      return NoFault();
    case LockFileOpen::kRefused:
      return FaultOf(dos_code::kAccessDenied,
                     "a link, directory, FIFO or device stands where its lock file (" +
                         name + ") should be, which no run uses");
    case LockFileOpen::kFailed:
      break;
  }
  HostFault fault = FaultOfHost(error);
  fault.reason = "its lock file (" + name + "): " +
                 (fault.reason.empty() ? std::string(std::strerror(error)) : fault.reason);
  return fault;
}

HostFault PosixHostPrimitives::TryLock(HostFile file, bool& taken, HostFile& lock) {
  taken = false;
  // A lock of its own description, so that closing the caller's file keeps it.
  int own = host::dup_cloexec(Descriptor(file));
  if (own < 0) return FaultOfHost(errno);
  if (RetryAfterSignal([&] { return host::flock(own, LOCK_EX | LOCK_NB); }) != 0) {
    int error = errno;
    host::close(own);
    return error == EWOULDBLOCK ? NoFault() : FaultOfHost(error);
  }
  taken = true;
  lock = own;
  return NoFault();
}

void PosixHostPrimitives::ReleaseLock(HostFile lock) {
  plain_files_.erase(Descriptor(lock));
  host::close(Descriptor(lock));
}

void PosixHostPrimitives::Pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

HostFault PosixHostPrimitives::CheckProgram(const HostEntry& program) {
  const std::string& path = program.host_path;
  // Looked at through a descriptor of its own, which never waits on a FIFO.
  int fd = OpenRetried(path, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) {
    int error = errno;
    // A program its user may run but not read is still one the host starts.
    if (error != EACCES || host::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
      return FaultOfHost(error);
    }
    return NoFault();
  }
  struct stat info;
  unsigned char start[4] = {};
  ssize_t got = -1;
  int error = 0;
  std::string refusal;
  if (host::fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    refusal = "a directory";
  } else if (!S_ISREG(info.st_mode)) {
    refusal = "not a regular file";
  } else if (host::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
    error = errno;
  } else {
    got = RetryAfterSignal([&] { return host::read(fd, start, sizeof start); });
    if (got < 0) error = errno;
  }
  host::close(fd);
  if (!refusal.empty()) return FaultOf(dos_code::kAccessDenied, refusal);
  if (error != 0) return FaultOfHost(error);
  if (!LooksLikeProgram(start, got)) {
    return FaultOf(dos_code::kInvalidFormat, "no program: neither an ELF file nor a #! script");
  }
  return NoFault();
}

HostFault PosixHostPrimitives::Run(const HostEntry& program, std::string_view command_tail,
                                   ChildEnding& ending) {
  // The program's own interpreter makes the copy here, as the child would:
  // only the very file, not another one of the name nor a wrapper around it.
  struct stat own;
  if (built_in_.run && !built_in_.host_path.empty() && !program.identity.empty() &&
      host::stat(built_in_.host_path.c_str(), &own) == 0 && S_ISREG(own.st_mode) &&
      IdentityText(own) == program.identity) {
    ending.return_code = static_cast<std::uint16_t>(built_in_.run(environment_, command_tail, known_names_) & 0xFF);
    return NoFault();
  }
  HostRunResult run = RunHostProgram(program.host_path,
                                     {program.host_path, std::string(command_tail)}, environment_);
  if (run.error != 0) return FaultOfHost(run.error);
  // An exit status is a byte here too, so 4Dh's code says all.
  ending.return_code = DosReturnCode(run.wait_status);
  return NoFault();
}

InterpreterSyntax PosixHostPrimitives::GetInterpreterSyntax() const { return kKcommandSyntax; }

std::uint32_t PosixHostPrimitives::LargestMemoryBlock() {
  rlimit address_space{RLIM_INFINITY, RLIM_INFINITY};
  rlimit data{RLIM_INFINITY, RLIM_INFINITY};
  host::getrlimit(RLIMIT_AS, &address_space);
  host::getrlimit(RLIMIT_DATA, &data);
  return ParagraphsWithinLimits(address_space.rlim_cur, data.rlim_cur);
}

void PosixHostPrimitives::WriteCharacter(std::uint8_t byte) {
  RetryAfterSignal([&] { return host::write(standard_output_, &byte, 1); });
}

std::string PosixHostPrimitives::GetCommandTail() {
  std::string tail;
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments_[i];
  }
  return tail;
}

// One argument is one name, whatever it holds.
std::vector<std::string> PosixHostPrimitives::GetCommandArguments() { return arguments_; }

void PosixHostPrimitives::WriteDisplay(std::string_view text) {
  WriteDisplayText(terminal_path_, standard_error_, text);
}

void PosixHostPrimitives::WriteDiagnostic(std::string_view line) {
  WriteAllBytes(standard_error_, ShownDiagnostic(line, HighBytes::kUtf8) + "\n");
}

// The reason of a failure the back end found itself, in words.
std::string PosixHostPrimitives::ReasonFor(DosErrorCode code, std::string_view dos_path) const {
  switch (code) {
    case dos_code::kFileNotFound:
      return "no such file";
    case dos_code::kPathNotFound:
      return "a directory on the way does not exist";
    case dos_code::kAccessDenied:
      return "access denied";
    case dos_code::kInvalidHandle:
      return "no such handle";
    case dos_code::kNoMoreFiles:
      return "no file matches";
    case dos_code::kInvalidDrive:
      if (dos_path.size() >= 2 && dos_path[1] == ':') {
        char letter = ToUpperAscii(dos_path[0]);
        return std::string("drive ") + letter + ": names no host directory: KESTRION_DRIVE_" +
               letter + " is not set";
      }
      return "no such drive";
    default:
      return "";
  }
}

std::string PosixHostPrimitives::ShownHostPath(std::string_view host_path) const {
  return AbsoluteHostPath(host_path);
}

std::string PosixHostPrimitives::HostPathOf(std::string_view dos_path) {
  HostPathResult resolved = paths_.Resolve(dos_path);
  if (!resolved.ok()) return "";
  std::string host = AbsoluteHostPath(resolved.host.path);
  return host == dos_path ? "" : host;
}

std::string_view PosixHostPrimitives::ReadOnlyWords() const { return kReadOnlyReason; }

}  // namespace kestrion
