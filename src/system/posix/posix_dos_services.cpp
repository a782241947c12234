#include "system/posix/posix_dos_services.h"
#include "system/posix/posix_syscalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "errors/diagnostics.h"
#include "system/posix/posix_attributes.h"
#include "system/posix/posix_errors.h"
#include "system/posix/posix_new_file.h"
#include "system/posix/posix_process.h"
#include "system/posix/posix_terminal.h"
#include "system/short_names.h"
#include "text/ascii_case.h"

namespace kestrion {
namespace {

constexpr std::uint32_t kMostParagraphs = 0xFFFF;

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

constexpr const char* kReplacementPrefix = ".kestrn-";
constexpr std::string_view kSetAsideEnding = ".old";
constexpr int kNameAttempts = 100;

// ".kestrn-", eight hexadecimal digits, ".old": hidden by its dot, and no DOS name.
std::string SetAsideName() {
  static std::random_device random;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
  return kReplacementPrefix + std::string(digits) + std::string(kSetAsideEnding);
}

bool IsSetAsideName(std::string_view name) {
  std::string_view prefix = kReplacementPrefix;
  if (name.size() != prefix.size() + 8 + kSetAsideEnding.size() || !name.starts_with(prefix) ||
      !name.ends_with(kSetAsideEnding)) {
    return false;
  }
  std::string_view digits = name.substr(prefix.size(), 8);
  return std::all_of(digits.begin(), digits.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

std::string IdentityText(const struct stat& info) {
  return std::to_string(static_cast<std::uint64_t>(info.st_dev)) + ":" +
         std::to_string(static_cast<std::uint64_t>(info.st_ino));
}

// What the host starts: an ELF program or a script that names its interpreter.
bool LooksLikeProgram(const unsigned char* start, ssize_t size) {
  if (size >= 4 && start[0] == 0x7F && start[1] == 'E' && start[2] == 'L' && start[3] == 'F') {
    return true;
  }
  return size >= 2 && start[0] == '#' && start[1] == '!';
}
constexpr const char* kReadOnlyReason =
    "read-only (its owner's write bit is clear, or user.DOSATTRIB has 01h)";
constexpr const char* kDanglingLinkReason = "a symbolic link that leads nowhere";
constexpr const char* kReplacedReason = "replaced by another file while it was being opened";

}  // namespace

// The reason of a failure the back end found itself, in words.
std::string PosixDosServices::ReasonFor(DosErrorCode code, std::string_view dos_path) const {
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
      return HostServices::ReasonFor(code, dos_path);
  }
}

std::uint32_t ParagraphsWithinLimits(unsigned long long address_space_limit,
                                     unsigned long long data_limit) {
  unsigned long long limit = RLIM_INFINITY;
  if (address_space_limit != RLIM_INFINITY) limit = address_space_limit;
  if (data_limit != RLIM_INFINITY) limit = std::min(limit, data_limit);
  if (limit == RLIM_INFINITY) return kMostParagraphs;
  return static_cast<std::uint32_t>(std::min<unsigned long long>(limit / 16, kMostParagraphs));
}

std::unique_ptr<DosServices> MakePosixDosServices(int argc, char** argv, char** envp) {
  PosixHostSetup setup;
  for (int i = 1; i < argc; ++i) setup.arguments.emplace_back(argv[i]);
  for (char** entry = envp; entry && *entry; ++entry) setup.environment.emplace_back(*entry);
  return MakePosixDosServices(std::move(setup));
}

std::unique_ptr<DosServices> MakePosixDosServices(PosixHostSetup setup) {
  return std::make_unique<PosixDosServices>(std::move(setup));
}

PosixDosServices::PosixDosServices(PosixHostSetup setup)
    : setup_(std::move(setup)), paths_(setup_.environment, setup_.terminal_path) {
  // Console output never fails: a reader that went away must not end the process.
  host::signal(SIGPIPE, SIG_IGN);
}

PosixDosServices::~PosixDosServices() {
  for (auto& [fd, file] : files_) {
    if (file.saved_mode) RestoreTerminalMode(fd, *file.saved_mode);
    // A replacement never committed is not to be found later.
    if (file.replacement) {
      DiscardHostNewFile(file.replacement->file);
    } else {
      host::close(fd);
    }
  }
  for (int lock : lock_descriptors_) host::close(lock);
}

DosVersion PosixDosServices::GetVersion() { return {5, 0}; }

std::uint32_t PosixDosServices::LargestMemoryBlock() {
  rlimit address_space{RLIM_INFINITY, RLIM_INFINITY};
  rlimit data{RLIM_INFINITY, RLIM_INFINITY};
  host::getrlimit(RLIMIT_AS, &address_space);
  host::getrlimit(RLIMIT_DATA, &data);
  return ParagraphsWithinLimits(address_space.rlim_cur, data.rlim_cur);
}

MemoryAnswer PosixDosServices::ClaimTextMemory(std::size_t) { return MemoryAnswer::kGranted; }

void PosixDosServices::WriteCharacter(std::uint8_t byte) {
  RetryAfterSignal([&] { return host::write(setup_.standard_output, &byte, 1); });
}

std::string PosixDosServices::GetCommandTail() {
  std::string tail;
  for (std::size_t i = 0; i < setup_.arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += setup_.arguments[i];
  }
  return tail;
}

std::vector<std::string> PosixDosServices::GetEnvironment() { return setup_.environment; }

void PosixDosServices::BeginService(FileHandle handle) {
  const OpenFile* file = Find(handle);
  if (file) {
    BeginService(file->dos_path, file->host_path);
  } else {
    BeginService();
  }
}

std::string PosixDosServices::ShownHostPath(std::string_view host_path) const {
  return AbsoluteHostPath(host_path);
}

DosStatus PosixDosServices::FailHost(int host_error, MissingEntry missing) {
  HostFailure failure = MapHostError(host_error, missing);
  if (failure.critical) {
    return FailCritical(failure.code, failure.critical_code, std::strerror(host_error));
  }
  return Fail(failure.code, std::strerror(host_error));
}

std::string PosixDosServices::HostPathOf(std::string_view dos_path) {
  HostPathResult resolved = paths_.Resolve(dos_path);
  if (!resolved.ok()) return "";
  std::string host = AbsoluteHostPath(resolved.host.path);
  return host == dos_path ? "" : host;
}

void PosixDosServices::WriteDiagnostic(std::string_view line) {
  WriteAllBytes(setup_.standard_error, ShownDiagnostic(line, HighBytes::kUtf8) + "\n");
}

PosixDosServices::OpenFile* PosixDosServices::Find(FileHandle handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? nullptr : &it->second;
}

DosStatus PosixDosServices::OpenResolved(std::string_view dos_path, const HostPath& host,
                                         int flags, FileHandle& handle,
                                         const HostAttributes* seen) {
  // Without waiting: a FIFO put under the name since the look-up cannot hold
  // the run, and is refused below as a file other than the one looked at.
  int fd = OpenWithoutWaiting(host.path, seen ? flags & ~O_TRUNC : flags, 0666);
  // A file opened for writing is no FIFO without a reader: one is there now.
  if (fd < 0 && seen && seen->regular && errno == ENXIO) {
    return Fail(dos_code::kAccessDenied, kReplacedReason);
  }
  if (fd < 0) return FailHost(errno);
  if (seen) {
    struct stat info;
    if (host::fstat(fd, &info) != 0) {
      int error = errno;
      host::close(fd);
      return FailHost(error);
    }
    if (!IsSameFile(info, seen->device, seen->inode)) {
      host::close(fd);
      return Fail(dos_code::kAccessDenied, kReplacedReason);
    }
    // Emptied only once it is known to be the file that was looked at.
    if ((flags & O_TRUNC) != 0 && host::ftruncate(fd, 0) != 0) {
      int error = errno;
      host::close(fd);
      return FailHost(error);
    }
  }
  OpenFile file;
  file.dos_path = std::string(dos_path);
  file.host_path = host.path;
  files_[fd] = std::move(file);
  handle = fd;
  return DosStatus::Success();
}

DosStatus PosixDosServices::Open(std::string_view path, AccessMode mode, FileHandle& handle) {
  BeginService(path);
  HostPathResult resolved = paths_.Resolve(path);
  if (!resolved.ok()) return Fail(resolved.error, resolved.reason);
  const HostPath& host = resolved.host;
  NoteHostPath(host.path);
  int flags = mode == AccessMode::kRead ? O_RDONLY : O_WRONLY;
  if (host.kind == HostEntryKind::kMissing) return Fail(dos_code::kFileNotFound);
  if (host.kind == HostEntryKind::kExisting) {
    HostAttributes attributes = ReadHostAttributes(host.path, host.name);
    if (!attributes.exists) return FailHost(attributes.error);
    if (attributes.directory) return Fail(dos_code::kAccessDenied, "a directory");
    // Refused at once rather than waited on, possibly for ever.
    if (attributes.would_block) {
      return Fail(dos_code::kAccessDenied, "a FIFO or socket, which would block");
    }
    if (attributes.regular && attributes.read_only && mode == AccessMode::kWrite) {
      return Fail(dos_code::kAccessDenied, kReadOnlyReason);
    }
    return OpenResolved(path, host, flags, handle, &attributes);
  }
  return OpenResolved(path, host, flags, handle);
}

DosStatus PosixDosServices::Create(std::string_view path, FileHandle& handle) {
  BeginService(path);
  HostPathResult resolved = paths_.Resolve(path);
  if (!resolved.ok()) return Fail(resolved.error, resolved.reason);
  const HostPath& host = resolved.host;
  NoteHostPath(host.path);
  if (host.kind == HostEntryKind::kMissing) {
    // Exclusive: a link planted since the lookup is not followed.
    return OpenResolved(path, host, O_WRONLY | O_CREAT | O_EXCL, handle);
  }
  int flags = O_WRONLY;
  if (host.kind == HostEntryKind::kExisting) {
    HostAttributes attributes = ReadHostAttributes(host.path, host.name);
    if (!attributes.exists) {
      // A dangling link: creating through it would make a file elsewhere.
      return attributes.error == ENOENT ? Fail(dos_code::kAccessDenied, kDanglingLinkReason)
                                        : FailHost(attributes.error);
    }
    if (attributes.directory) return Fail(dos_code::kAccessDenied, "a directory");
    // Refused at once rather than waited on, possibly for ever.
    if (attributes.would_block) {
      return Fail(dos_code::kAccessDenied, "a FIFO or socket, which would block");
    }
    if (attributes.regular) {
      if (attributes.read_only) return Fail(dos_code::kAccessDenied, kReadOnlyReason);
      flags |= O_TRUNC;
    }
    return OpenResolved(path, host, flags, handle, &attributes);
  }
  return OpenResolved(path, host, flags, handle);
}

DosStatus PosixDosServices::GetDeviceInformation(FileHandle handle, std::uint16_t& info) {
  BeginService(handle);
  if (!Find(handle)) return Fail(dos_code::kInvalidHandle);
  struct stat status;
  if (host::fstat(handle, &status) != 0) return FailHost(errno);
  if (S_ISREG(status.st_mode)) {
    info = 0;
  } else {
    info = device_info::kCharacterDevice;
    if (!InputHasEnded(handle, status)) info |= device_info::kInputNotEnded;
  }
  return DosStatus::Success();
}

DosStatus PosixDosServices::SetRawMode(FileHandle handle) {
  BeginService(handle);
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (!file->saved_mode) file->saved_mode = EnterRawMode(handle);
  return DosStatus::Success();
}

DosStatus PosixDosServices::SeekFromStart(FileHandle handle, std::uint32_t offset) {
  BeginService(handle);
  if (!Find(handle)) return Fail(dos_code::kInvalidHandle);
  // A device has no position; DOS accepts the seek and nothing happens.
  if (host::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 && errno != ESPIPE) {
    return FailHost(errno);
  }
  return DosStatus::Success();
}

DosStatus PosixDosServices::Read(FileHandle handle, std::uint8_t* buffer, std::size_t size,
                                 std::size_t& count) {
  BeginService(handle);
  count = 0;
  if (!Find(handle)) return Fail(dos_code::kInvalidHandle);
  ssize_t got = RetryAfterSignal([&] { return host::read(handle, buffer, size); });
  if (got < 0) return FailHost(errno);
  count = static_cast<std::size_t>(got);
  return DosStatus::Success();
}

DosStatus PosixDosServices::Write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                                  std::size_t& count) {
  BeginService(handle);
  count = 0;
  if (!Find(handle)) return Fail(dos_code::kInvalidHandle);
  if (size == 0) {
    struct stat status;
    if (host::fstat(handle, &status) != 0) return FailHost(errno);
    if (!S_ISREG(status.st_mode)) return DosStatus::Success();
    off_t position = host::lseek(handle, 0, SEEK_CUR);
    if (position < 0 || host::ftruncate(handle, position) != 0) return FailHost(errno);
    return DosStatus::Success();
  }
  while (count < size) {
    ssize_t written =
        RetryAfterSignal([&] { return host::write(handle, data + count, size - count); });
    if (written < 0) {
      // A full disk takes what fits; the caller sees the shorter count.
      if (IsDiskFull(errno)) return DosStatus::Success();
      return FailHost(errno);
    }
    count += static_cast<std::size_t>(written);
  }
  return DosStatus::Success();
}

DosStatus PosixDosServices::Close(FileHandle handle) {
  BeginService(handle);
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (file->saved_mode) RestoreTerminalMode(handle, *file->saved_mode);
  files_.erase(handle);
  // On Linux the descriptor is gone even when close is interrupted.
  if (host::close(handle) != 0 && errno != EINTR) return FailHost(errno);
  return DosStatus::Success();
}

DosStatus PosixDosServices::FindFirst(std::string_view pattern, FindArea& area) {
  BeginService(pattern);
  area = FindArea{};
  std::string complete = CompleteSearchPattern(pattern);
  PathParts parts = SplitPath(complete);
  HostPathResult resolved = paths_.ResolveDirectory(parts.directory);
  if (!resolved.ok()) return Fail(resolved.error, resolved.reason);
  NoteHostPath(JoinHostPath(resolved.host.path, parts.last));

  area.search.directory = resolved.host.path;
  area.search.name_template = MakeNameTemplate(parts.last);
  auto take_matching = [&area](const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      std::optional<std::string> short_name = ShortNameOf(name);
      if (short_name && MatchesTemplate(area.search.name_template, *short_name)) {
        area.search.entries.push_back(name);
      }
    }
  };
  // A name without wildcards that is a short name already: its case variants
  // are all the entries that can match.
  bool one_name = parts.last.find_first_of("*?") == std::string_view::npos &&
                  ShortNameOf(parts.last) == ToUpperAscii(parts.last);
  if (known_names_.Known(area.search.directory)) {
    take_matching(one_name ? known_names_.NamesInAnyCase(area.search.directory, parts.last)
                           : known_names_.AllNames(area.search.directory));
    return StepListing(area);
  }
  // Trying the case variants costs less than reading a large directory. With
  // two of them there the directory's own order decides, so it is read after all.
  if (one_name) {
    std::vector<std::string> found;
    HostEntryLookup tried = FindCaseVariants(area.search.directory, parts.last, found);
    if (tried.error != 0 && tried.error != ENAMETOOLONG) {
      return FailHost(tried.error, MissingEntry::kDirectoryOnTheWay);
    }
    if (tried.error == 0 && found.size() <= 1) {
      area.search.entries = std::move(found);
      return StepListing(area);
    }
  }
  // The directory is there, or the search would not have come so far: any
  // failure now is of the directory, never "no file matches".
  bool watched = known_names_.Watch(area.search.directory);
  DIR* dir = host::opendir(area.search.directory.c_str());
  if (!dir) return FailHost(errno, MissingEntry::kDirectoryOnTheWay);
  // The names are taken now, in directory order; whether each is still there and
  // still an ordinary file is asked when the listing reaches it.
  std::vector<std::string> names;
  int error = 0;
  while (dirent* entry = NextDirectoryEntry(dir, error)) names.emplace_back(entry->d_name);
  host::closedir(dir);
  if (error != 0) return FailHost(error, MissingEntry::kDirectoryOnTheWay);
  take_matching(names);
  if (watched) known_names_.Keep(area.search.directory, std::move(names));
  return StepListing(area);
}

DosStatus PosixDosServices::FindNext(FindArea& area) {
  BeginService(area.search.directory);
  return StepListing(area);
}

DosStatus PosixDosServices::StepListing(FindArea& area) {
  area.found_name.clear();
  while (area.search.next_entry < area.search.entries.size()) {
    const std::string& name = area.search.entries[area.search.next_entry++];
    // An entry counts as still there while a file of its DOS name is: when two
    // host names differ only in case, deleting the name once takes either of
    // them, and the other is still to be listed under it.
    HostEntryLookup current = LookUpHostEntry(area.search.directory, name);
    // A failure to look is no deleted entry: the listing would come out short.
    if (current.error != 0) return FailHost(current.error, MissingEntry::kDirectoryOnTheWay);
    if (!current.name) continue;
    HostAttributes attributes =
        ReadHostAttributes(JoinHostPath(area.search.directory, *current.name), *current.name);
    // Gone since the listing began is no failure; not being able to look is.
    if (!attributes.exists && attributes.error != ENOENT) {
      return FailHost(attributes.error, MissingEntry::kDirectoryOnTheWay);
    }
    if (attributes.ordinary()) {
      area.found_name = *ShortNameOf(name);
      area.found_attributes =
          static_cast<std::uint8_t>((attributes.read_only ? dos_attribute::kReadOnly : 0) |
                                    (attributes.archive ? dos_attribute::kArchive : 0));
      area.found_identity =
          std::to_string(attributes.device) + ":" + std::to_string(attributes.inode);
      return DosStatus::Success();
    }
  }
  return Fail(dos_code::kNoMoreFiles);
}

DosStatus PosixDosServices::ResolveRegularFile(std::string_view path, HostPath& host,
                                               HostAttributes& attributes) {
  HostPathResult resolved = paths_.Resolve(path);
  if (!resolved.ok()) return Fail(resolved.error, resolved.reason);
  host = resolved.host;
  NoteHostPath(host.path);
  if (host.kind == HostEntryKind::kMissing) return Fail(dos_code::kFileNotFound);
  if (host.kind == HostEntryKind::kDevice) return Fail(dos_code::kAccessDenied, "a device");
  attributes = ReadHostAttributes(host.path, host.name);
  if (!attributes.exists) return FailHost(attributes.error);
  if (!attributes.regular) return Fail(dos_code::kAccessDenied, "not a regular file");
  return DosStatus::Success();
}

DosStatus PosixDosServices::ResolveDeletableFile(std::string_view path, HostPath& host,
                                                 HostAttributes& attributes) {
  if (DosStatus status = ResolveRegularFile(path, host, attributes); status.failed) return status;
  // A link is no file of DOS's: neither it nor what it leads to is deleted.
  if (attributes.link) return Fail(dos_code::kAccessDenied, "a symbolic link");
  if (attributes.read_only) return Fail(dos_code::kAccessDenied, kReadOnlyReason);
  // A hidden or system file can stand under the name of an ordinary one in
  // another case; it is never the program's to delete.
  if (attributes.hidden || attributes.system) {
    return Fail(dos_code::kAccessDenied, "a hidden or system file");
  }
  return DosStatus::Success();
}

DosStatus PosixDosServices::Delete(std::string_view path) {
  BeginService(path);
  HostPath host;
  HostAttributes attributes;
  if (DosStatus status = ResolveDeletableFile(path, host, attributes); status.failed) return status;
  if (host::unlink(host.path.c_str()) != 0) return FailHost(errno);
  known_names_.Deleted(host.directory, host.name);
  return DosStatus::Success();
}

DosStatus PosixDosServices::Execute(std::string_view program, std::string_view command_tail) {
  BeginService(program);
  // The host would end the argument at a NUL byte and so run another command.
  if (command_tail.find('\0') != std::string_view::npos) {
    return Fail(dos_code::kInvalidFunction, "the command holds a NUL byte");
  }
  HostPath host;
  HostAttributes attributes;
  if (DosStatus status = ResolveRegularFile(program, host, attributes); status.failed) {
    return status;
  }
  child_return_code_ = 0;
  HostRunResult run = RunHostProgram(host.path, {host.path, std::string(command_tail)},
                                     setup_.environment);
  if (run.error != 0) return FailHost(run.error);
  child_return_code_ = DosReturnCode(run.wait_status);
  return DosStatus::Success();
}

std::uint16_t PosixDosServices::GetChildReturnCode() { return child_return_code_; }

DosStatus PosixDosServices::LockForRun(FileHandle handle, std::string_view path,
                                       bool& still_named) {
  BeginService(handle);
  still_named = false;
  if (!Find(handle)) return Fail(dos_code::kInvalidHandle);
  // A lock of its own description, so that closing the caller's handle keeps it.
  int lock = host::dup_cloexec(handle);
  if (lock < 0) return FailHost(errno);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(setup_.lock_wait_ms);
  while (RetryAfterSignal([&] { return host::flock(lock, LOCK_EX | LOCK_NB); }) != 0) {
    int error = errno;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      host::close(lock);
      return error == EWOULDBLOCK
                 ? Fail(dos_code::kLockViolation,
                        "another run held its lock for " + std::to_string(setup_.lock_wait_ms / 1000) +
                            " seconds")
                 : FailHost(error);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Another run may have put a new file in place while this one waited.
  struct stat locked;
  struct stat named;
  HostPathResult resolved = paths_.Resolve(path);
  still_named = host::fstat(lock, &locked) == 0 && resolved.ok() &&
                resolved.host.kind == HostEntryKind::kExisting &&
                host::stat(resolved.host.path.c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
                named.st_ino == locked.st_ino;
  if (!still_named) {
    host::close(lock);
    return DosStatus::Success();
  }
  lock_descriptors_.push_back(lock);
  return DosStatus::Success();
}

DosStatus PosixDosServices::CreateReplacement(std::string_view path, FileHandle& handle) {
  BeginService(path);
  HostPathResult resolved = paths_.Resolve(path);
  if (!resolved.ok()) return Fail(resolved.error, resolved.reason);
  const HostPath& host = resolved.host;
  NoteHostPath(host.path);
  if (host.kind == HostEntryKind::kDevice) return Fail(dos_code::kAccessDenied, "a device");
  Replacement replacement{{}, host.path};
  struct stat old_file{};
  bool replaces_a_file = host.kind == HostEntryKind::kExisting;
  if (replaces_a_file) {
    HostAttributes attributes = ReadHostAttributes(host.path, host.name);
    // A dangling link would make a file elsewhere; a directory is never written.
    if (!attributes.exists) {
      return attributes.error == ENOENT ? Fail(dos_code::kAccessDenied, kDanglingLinkReason)
                                        : FailHost(attributes.error);
    }
    if (!attributes.regular) return Fail(dos_code::kAccessDenied, "not a regular file");
    if (attributes.read_only) return Fail(dos_code::kAccessDenied, kReadOnlyReason);
    // Through a link the file it leads to is replaced, and the link stays.
    char* real = host::realpath(host.path.c_str(), nullptr);
    if (!real) return FailHost(errno);
    replacement.target_path = real;
    free(real);
    if (host::stat(replacement.target_path.c_str(), &old_file) != 0) return FailHost(errno);
  }
  std::size_t slash = replacement.target_path.rfind('/');
  std::string directory =
      slash == std::string::npos ? std::string(".") : replacement.target_path.substr(0, slash + 1);
  // Readable by its owner only until it has the old file's permissions.
  int error = 0;
  replacement.file = CreateHostNewFile(directory, kReplacementPrefix,
                                       replaces_a_file ? 0600 : 0666, error);
  if (replacement.file.fd < 0) return FailHost(error);
  int fd = replacement.file.fd;
  if (replaces_a_file) CopyFileOwnership(fd, replacement.target_path, old_file);
  RemoveStaleHostNewFiles(directory, kReplacementPrefix);
  OpenFile file;
  file.replacement = replacement;
  file.dos_path = std::string(path);
  file.host_path = replacement.target_path;
  files_[fd] = std::move(file);
  handle = fd;
  return DosStatus::Success();
}

DosStatus PosixDosServices::CommitReplacement(FileHandle handle) {
  BeginService(handle);
  OpenFile* file = Find(handle);
  if (!file || !file->replacement) return Fail(dos_code::kInvalidHandle);
  Replacement replacement = *file->replacement;
  std::string dos_path = file->dos_path;
  files_.erase(handle);
  // The name must still lead to the file this run locked: an editor that saved
  // it by rename meanwhile keeps its file.
  if (!lock_descriptors_.empty() && NamesAnotherFile(dos_path)) {
    DiscardHostNewFile(replacement.file);
    return Fail(dos_code::kSharingViolation,
                "replaced during the run by another file, which is left as it is");
  }
  if (int error = PutHostNewFileInPlace(replacement.file, replacement.target_path, true)) {
    return FailHost(error);
  }
  return DosStatus::Success();
}

DosStatus PosixDosServices::DiscardReplacement(FileHandle handle) {
  BeginService(handle);
  OpenFile* file = Find(handle);
  if (!file || !file->replacement) return Fail(dos_code::kInvalidHandle);
  Replacement replacement = *file->replacement;
  files_.erase(handle);
  DiscardHostNewFile(replacement.file);
  return DosStatus::Success();
}

bool PosixDosServices::NamesAnotherFile(std::string_view dos_path) {
  HostPathResult resolved = paths_.Resolve(dos_path);
  struct stat named;
  // A name that leads to no file any more gets the new one, as it would without a run.
  if (!resolved.ok() || resolved.host.kind != HostEntryKind::kExisting ||
      host::stat(resolved.host.path.c_str(), &named) != 0) {
    return false;
  }
  return std::none_of(lock_descriptors_.begin(), lock_descriptors_.end(), [&](int lock) {
    struct stat locked;
    return host::fstat(lock, &locked) == 0 && locked.st_dev == named.st_dev &&
           locked.st_ino == named.st_ino;
  });
}

DosStatus PosixDosServices::GetIdentity(std::string_view path, std::string& identity) {
  BeginService(path);
  HostPathResult resolved = paths_.Resolve(path);
  if (!resolved.ok()) return Fail(resolved.error, resolved.reason);
  NoteHostPath(resolved.host.path);
  if (resolved.host.kind == HostEntryKind::kMissing) return Fail(dos_code::kFileNotFound);
  struct stat info;
  if (host::stat(resolved.host.path.c_str(), &info) != 0) return FailHost(errno);
  identity = IdentityText(info);
  return DosStatus::Success();
}

DosStatus PosixDosServices::CheckProgram(std::string_view program) {
  BeginService(program);
  HostPathResult resolved = paths_.Resolve(program);
  if (!resolved.ok()) return Fail(resolved.error, resolved.reason);
  const HostPath& host = resolved.host;
  NoteHostPath(host.path);
  if (host.kind == HostEntryKind::kMissing) return Fail(dos_code::kFileNotFound);
  if (host.kind == HostEntryKind::kDevice) return Fail(dos_code::kAccessDenied, "a device");
  // Looked at through a descriptor of its own, which never waits on a FIFO.
  int fd = OpenRetried(host.path, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) {
    int error = errno;
    // A program its user may run but not read is still one the host starts.
    if (error != EACCES || host::faccessat(AT_FDCWD, host.path.c_str(), X_OK, AT_EACCESS) != 0) {
      return FailHost(error);
    }
    return DosStatus::Success();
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
  } else if (host::faccessat(AT_FDCWD, host.path.c_str(), X_OK, AT_EACCESS) != 0) {
    error = errno;
  } else {
    got = RetryAfterSignal([&] { return host::read(fd, start, sizeof start); });
    if (got < 0) error = errno;
  }
  host::close(fd);
  if (!refusal.empty()) return Fail(dos_code::kAccessDenied, refusal);
  if (error != 0) return FailHost(error);
  if (!LooksLikeProgram(start, got)) {
    return Fail(dos_code::kInvalidFormat, "no program: neither an ELF file nor a #! script");
  }
  return DosStatus::Success();
}

DosStatus PosixDosServices::SetAside(std::string_view path, std::string& aside_path) {
  BeginService(path);
  HostPath host;
  HostAttributes attributes;
  // What Delete would refuse is not set aside either.
  if (DosStatus status = ResolveDeletableFile(path, host, attributes); status.failed) return status;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string aside = JoinHostPath(host.directory, SetAsideName());
    struct stat existing;
    if (host::lstat(aside.c_str(), &existing) == 0) continue;
    if (errno != ENOENT) return FailHost(errno);
    if (host::rename(host.path.c_str(), aside.c_str()) != 0) return FailHost(errno);
    known_names_.Renamed(host.directory, host.name, aside.substr(aside.rfind('/') + 1));
    set_aside_[aside] = host.path;
    aside_path = aside;
    return DosStatus::Success();
  }
  return Fail(dos_code::kAccessDenied, "no free hidden name to set it aside under");
}

DosStatus PosixDosServices::PutBack(std::string_view aside_path, std::string_view path) {
  BeginService(path);
  auto it = set_aside_.find(std::string(aside_path));
  if (it == set_aside_.end()) return Fail(dos_code::kFileNotFound);
  std::string original = it->second;
  NoteHostPath(original);
  // A file there now is not replaced by the old one.
  struct stat existing;
  if (host::lstat(original.c_str(), &existing) == 0) {
    return Fail(dos_code::kAccessDenied, "a file has its name again");
  }
  if (errno != ENOENT) return FailHost(errno);
  if (host::rename(it->first.c_str(), original.c_str()) != 0) return FailHost(errno);
  set_aside_.erase(it);
  return DosStatus::Success();
}

DosStatus PosixDosServices::RemoveSetAside(std::string_view directory) {
  BeginService(directory);
  HostPathResult resolved = paths_.ResolveDirectory(directory);
  if (!resolved.ok()) return Fail(resolved.error, resolved.reason);
  const std::string& host_directory = resolved.host.path;
  NoteHostPath(host_directory);
  // The names a listing kept serve while nobody else has changed the directory.
  std::vector<std::string> names;
  if (known_names_.Known(host_directory)) {
    names = known_names_.AllNames(host_directory);
  } else {
    DIR* dir = host::opendir(host_directory.empty() ? "." : host_directory.c_str());
    if (!dir) return FailHost(errno, MissingEntry::kDirectoryOnTheWay);
    int error = 0;
    while (dirent* entry = NextDirectoryEntry(dir, error)) names.emplace_back(entry->d_name);
    host::closedir(dir);
    if (error != 0) return FailHost(error, MissingEntry::kDirectoryOnTheWay);
  }
  std::vector<std::string> found;
  for (const std::string& name : names) {
    if (IsSetAsideName(name)) found.push_back(name);
  }
  for (const std::string& name : found) {
    std::string path = JoinHostPath(host_directory, name);
    // A directory that took such a name is not the run's; a name gone already is no failure.
    if (host::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR) {
      NoteHostPath(path);
      return FailHost(errno);
    }
    known_names_.Deleted(host_directory, name);
    set_aside_.erase(path);
  }
  return DosStatus::Success();
}

void PosixDosServices::WriteDisplay(std::string_view text) {
  WriteDisplayText(setup_.terminal_path, setup_.standard_error, text);
}

}  // namespace kestrion
