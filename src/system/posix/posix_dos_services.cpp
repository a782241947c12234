#include "system/posix/posix_dos_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system/posix/host_attributes.h"
#include "system/posix/host_errors.h"
#include "system/posix/host_process.h"
#include "system/posix/host_terminal.h"
#include "system/short_names.h"

namespace kestrion {
namespace {

constexpr std::uint32_t kMostParagraphs = 0xFFFF;

// A device that has nothing more to give: the null device always, a terminal or
// pipe when a poll shows that the other side has hung up and no byte is left.
bool InputHasEnded(int fd, const struct stat& info) {
  struct stat null_device;
  if (S_ISCHR(info.st_mode) && stat("/dev/null", &null_device) == 0 &&
      info.st_rdev == null_device.st_rdev) {
    return true;
  }
  pollfd request{fd, POLLIN, 0};
  if (poll(&request, 1, 0) <= 0) return false;
  return (request.revents & POLLHUP) != 0 && (request.revents & POLLIN) == 0;
}

int OpenRetried(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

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
  signal(SIGPIPE, SIG_IGN);
}

PosixDosServices::~PosixDosServices() {
  for (auto& [fd, file] : files_) {
    if (file.saved_mode) RestoreTerminalMode(fd, *file.saved_mode);
    close(fd);
  }
}

DosVersion PosixDosServices::GetVersion() { return {5, 0}; }

std::uint32_t PosixDosServices::LargestMemoryBlock() {
  rlimit address_space{RLIM_INFINITY, RLIM_INFINITY};
  rlimit data{RLIM_INFINITY, RLIM_INFINITY};
  getrlimit(RLIMIT_AS, &address_space);
  getrlimit(RLIMIT_DATA, &data);
  return ParagraphsWithinLimits(address_space.rlim_cur, data.rlim_cur);
}

MemoryAnswer PosixDosServices::ClaimTextMemory(std::size_t) { return MemoryAnswer::kGranted; }

void PosixDosServices::WriteString(std::string_view text) {
  for (char c : text) WriteCharacter(static_cast<std::uint8_t>(c));
}

void PosixDosServices::WriteCharacter(std::uint8_t byte) {
  while (write(setup_.standard_output, &byte, 1) < 0 && errno == EINTR) {
  }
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

void PosixDosServices::BeginService() { critical_ = {}; }

DosStatus PosixDosServices::Fail(DosErrorCode code) {
  last_error_ = code;
  return DosStatus::Failure(code);
}

DosStatus PosixDosServices::FailHost(int host_error) {
  HostFailure failure = MapHostError(host_error);
  if (failure.critical) critical_ = {true, failure.critical_code};
  return Fail(failure.code);
}

PosixDosServices::OpenFile* PosixDosServices::Find(FileHandle handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? nullptr : &it->second;
}

DosStatus PosixDosServices::OpenResolved(const HostPath& host, int flags, FileHandle& handle) {
  int fd = OpenRetried(host.path, flags, 0666);
  if (fd < 0) return FailHost(errno);
  files_[fd] = OpenFile{};
  handle = fd;
  return DosStatus::Success();
}

DosStatus PosixDosServices::Open(std::string_view path, AccessMode mode, FileHandle& handle) {
  BeginService();
  HostPathResult resolved = paths_.Resolve(path);
  if (!resolved.ok()) return Fail(resolved.error);
  const HostPath& host = resolved.host;
  int flags = mode == AccessMode::kRead ? O_RDONLY : O_WRONLY;
  if (host.kind == HostEntryKind::kMissing) return Fail(dos_code::kFileNotFound);
  if (host.kind == HostEntryKind::kExisting) {
    HostAttributes attributes = ReadHostAttributes(host.path, host.name);
    if (!attributes.exists) return FailHost(attributes.error);
    if (attributes.directory) return Fail(dos_code::kAccessDenied);
    if (attributes.regular && attributes.read_only && mode == AccessMode::kWrite) {
      return Fail(dos_code::kAccessDenied);
    }
  }
  return OpenResolved(host, flags, handle);
}

DosStatus PosixDosServices::Create(std::string_view path, FileHandle& handle) {
  BeginService();
  HostPathResult resolved = paths_.Resolve(path);
  if (!resolved.ok()) return Fail(resolved.error);
  const HostPath& host = resolved.host;
  if (host.kind == HostEntryKind::kMissing) {
    // Exclusive: a link planted since the lookup is not followed.
    return OpenResolved(host, O_WRONLY | O_CREAT | O_EXCL, handle);
  }
  int flags = O_WRONLY;
  if (host.kind == HostEntryKind::kExisting) {
    HostAttributes attributes = ReadHostAttributes(host.path, host.name);
    if (!attributes.exists) {
      // A dangling link: creating through it would make a file elsewhere.
      return attributes.error == ENOENT ? Fail(dos_code::kAccessDenied)
                                        : FailHost(attributes.error);
    }
    if (attributes.directory) return Fail(dos_code::kAccessDenied);
    if (attributes.regular) {
      if (attributes.read_only) return Fail(dos_code::kAccessDenied);
      flags |= O_TRUNC;
    }
  }
  return OpenResolved(host, flags, handle);
}

DosStatus PosixDosServices::GetDeviceInformation(FileHandle handle, std::uint16_t& info) {
  BeginService();
  if (!Find(handle)) return Fail(dos_code::kInvalidHandle);
  struct stat status;
  if (fstat(handle, &status) != 0) return FailHost(errno);
  if (S_ISREG(status.st_mode)) {
    info = 0;
  } else {
    info = device_info::kCharacterDevice;
    if (!InputHasEnded(handle, status)) info |= device_info::kInputNotEnded;
  }
  return DosStatus::Success();
}

DosStatus PosixDosServices::SetRawMode(FileHandle handle) {
  BeginService();
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (!file->saved_mode) file->saved_mode = EnterRawMode(handle);
  return DosStatus::Success();
}

DosStatus PosixDosServices::SeekFromStart(FileHandle handle, std::uint32_t offset) {
  BeginService();
  if (!Find(handle)) return Fail(dos_code::kInvalidHandle);
  // A device has no position; DOS accepts the seek and nothing happens.
  if (lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 && errno != ESPIPE) {
    return FailHost(errno);
  }
  return DosStatus::Success();
}

DosStatus PosixDosServices::Read(FileHandle handle, std::uint8_t* buffer, std::size_t size,
                                 std::size_t& count) {
  BeginService();
  count = 0;
  if (!Find(handle)) return Fail(dos_code::kInvalidHandle);
  ssize_t got;
  do {
    got = read(handle, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return FailHost(errno);
  count = static_cast<std::size_t>(got);
  return DosStatus::Success();
}

DosStatus PosixDosServices::Write(FileHandle handle, const std::uint8_t* data, std::size_t size,
                                  std::size_t& count) {
  BeginService();
  count = 0;
  if (!Find(handle)) return Fail(dos_code::kInvalidHandle);
  if (size == 0) {
    struct stat status;
    if (fstat(handle, &status) != 0) return FailHost(errno);
    if (!S_ISREG(status.st_mode)) return DosStatus::Success();
    off_t position = lseek(handle, 0, SEEK_CUR);
    if (position < 0 || ftruncate(handle, position) != 0) return FailHost(errno);
    return DosStatus::Success();
  }
  while (count < size) {
    ssize_t written = write(handle, data + count, size - count);
    if (written < 0) {
      if (errno == EINTR) continue;
      // A full disk takes what fits; the caller sees the shorter count.
      if (IsDiskFull(errno)) return DosStatus::Success();
      return FailHost(errno);
    }
    count += static_cast<std::size_t>(written);
  }
  return DosStatus::Success();
}

DosStatus PosixDosServices::Close(FileHandle handle) {
  BeginService();
  OpenFile* file = Find(handle);
  if (!file) return Fail(dos_code::kInvalidHandle);
  if (file->saved_mode) RestoreTerminalMode(handle, *file->saved_mode);
  files_.erase(handle);
  // On Linux the descriptor is gone even when close is interrupted.
  if (close(handle) != 0 && errno != EINTR) return FailHost(errno);
  return DosStatus::Success();
}

DosStatus PosixDosServices::FindFirst(std::string_view pattern, FindArea& area) {
  BeginService();
  area = FindArea{};
  std::string complete = CompleteSearchPattern(pattern);
  PathParts parts = SplitPath(complete);
  HostPathResult resolved = paths_.ResolveDirectory(parts.directory);
  if (!resolved.ok()) return Fail(resolved.error);

  area.directory = resolved.host.path;
  area.name_template = MakeNameTemplate(parts.last);
  DIR* dir = opendir(area.directory.c_str());
  if (!dir) return FailHost(errno);
  // The names are taken now, in directory order; whether each is still there and
  // still an ordinary file is asked when the listing reaches it.
  while (dirent* entry = readdir(dir)) {
    std::optional<std::string> short_name = ShortNameOf(entry->d_name);
    if (short_name && MatchesTemplate(area.name_template, *short_name)) {
      area.entries.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  return StepListing(area);
}

DosStatus PosixDosServices::FindNext(FindArea& area) {
  BeginService();
  return StepListing(area);
}

DosStatus PosixDosServices::StepListing(FindArea& area) {
  area.found_name.clear();
  while (area.next_entry < area.entries.size()) {
    const std::string& name = area.entries[area.next_entry++];
    // An entry counts as still there while a file of its DOS name is: when two
    // host names differ only in case, deleting the name once takes either of
    // them, and the other is still to be listed under it.
    HostEntryLookup current = LookUpHostEntry(area.directory, name);
    if (!current.name) continue;
    if (ReadHostAttributes(JoinHostPath(area.directory, *current.name), *current.name).ordinary()) {
      area.found_name = *ShortNameOf(name);
      return DosStatus::Success();
    }
  }
  return Fail(dos_code::kNoMoreFiles);
}

DosStatus PosixDosServices::ResolveRegularFile(std::string_view path, HostPath& host,
                                               HostAttributes& attributes) {
  HostPathResult resolved = paths_.Resolve(path);
  if (!resolved.ok()) return Fail(resolved.error);
  host = resolved.host;
  if (host.kind == HostEntryKind::kMissing) return Fail(dos_code::kFileNotFound);
  if (host.kind == HostEntryKind::kDevice) return Fail(dos_code::kAccessDenied);
  attributes = ReadHostAttributes(host.path, host.name);
  if (!attributes.exists) return FailHost(attributes.error);
  if (!attributes.regular) return Fail(dos_code::kAccessDenied);
  return DosStatus::Success();
}

DosStatus PosixDosServices::Delete(std::string_view path) {
  BeginService();
  HostPath host;
  HostAttributes attributes;
  if (DosStatus status = ResolveRegularFile(path, host, attributes); status.failed) return status;
  // A hidden or system file can stand under the name of an ordinary one in
  // another case; it is never the program's to delete.
  if (attributes.read_only || attributes.hidden || attributes.system) {
    return Fail(dos_code::kAccessDenied);
  }
  if (unlink(host.path.c_str()) != 0) return FailHost(errno);
  return DosStatus::Success();
}

DosStatus PosixDosServices::Execute(std::string_view program, std::string_view command_tail) {
  BeginService();
  // The host would end the argument at a NUL byte and so run another command.
  if (command_tail.find('\0') != std::string_view::npos) {
    return Fail(dos_code::kInvalidFunction);
  }
  HostPath host;
  HostAttributes attributes;
  if (DosStatus status = ResolveRegularFile(program, host, attributes); status.failed) {
    return status;
  }
  int error = RunHostProgram(host.path, {host.path, std::string(command_tail)}, setup_.environment);
  if (error != 0) return FailHost(error);
  return DosStatus::Success();
}

std::uint16_t PosixDosServices::GetChildReturnCode() { return 0; }

DosStatus PosixDosServices::LockForRun(FileHandle, std::string_view, bool& still_named) {
  BeginService();
  still_named = true;
  return DosStatus::Success();
}

DosStatus PosixDosServices::CreateReplacement(std::string_view, FileHandle&) {
  BeginService();
  return Fail(dos_code::kInvalidFunction);
}

DosStatus PosixDosServices::CommitReplacement(FileHandle) {
  BeginService();
  return Fail(dos_code::kInvalidFunction);
}

DosStatus PosixDosServices::DiscardReplacement(FileHandle) {
  BeginService();
  return Fail(dos_code::kInvalidFunction);
}

DosErrorCode PosixDosServices::GetExtendedError() { return last_error_; }

CriticalError PosixDosServices::TakeCriticalError() {
  CriticalError taken = critical_;
  critical_ = {};
  return taken;
}

void PosixDosServices::WriteDisplay(std::string_view text) {
  WriteDisplayText(setup_.terminal_path, setup_.standard_error, text);
}

}  // namespace kestrion
