#include "system/posix/posix_host_entry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "system/posix/posix_attributes.h"
#include "system/posix/posix_syscalls.h"

namespace kestrion {
namespace {

void TakeAttributes(const HostAttributes& attributes, HostEntry& entry) {
  entry.link = attributes.link;
  if (!attributes.exists) {
    entry.kind = attributes.link ? EntryKind::kDanglingLink : EntryKind::kMissing;
    return;
  }
  if (attributes.directory) {
    entry.kind = EntryKind::kDirectory;
  } else if (attributes.regular) {
    entry.kind = EntryKind::kFile;
  } else if (attributes.would_block) {
    entry.kind = EntryKind::kWaits;
  } else if (attributes.character_device) {
    entry.kind = EntryKind::kDevice;
  } else {
    entry.kind = EntryKind::kOther;
  }
  entry.read_only = attributes.read_only;
  entry.hidden = attributes.hidden;
  entry.system = attributes.system;
  entry.archive = attributes.archive;
  entry.identity = IdentityText(attributes.device, attributes.inode);
}

}  // namespace

HostFault FaultOfHost(int host_error, MissingEntry missing) {
  HostFailure failure = MapHostError(host_error, missing);
  HostFault fault{failure.code, std::nullopt, std::strerror(host_error)};
  if (failure.critical) fault.critical = failure.critical_code;
  return fault;
}

std::string IdentityText(std::uint64_t device, std::uint64_t inode) {
  return std::to_string(device) + ":" + std::to_string(inode);
}

std::string IdentityText(const struct stat& info) {
  return IdentityText(static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino));
}

HostFault ExamineHostEntry(const HostPath& host, HostEntry& entry, const struct stat* looked) {
  entry = HostEntry{};
  entry.host_path = host.path;
  entry.directory = host.directory;
  entry.name = host.name;
  if (host.kind == HostEntryKind::kMissing) return NoFault();
  if (host.kind == HostEntryKind::kDevice) {
    entry.kind = EntryKind::kDevice;
    entry.checked_at_open = false;
    return NoFault();
  }
  HostAttributes attributes = ReadHostAttributes(host.path, host.name, looked);
  if (!attributes.exists && attributes.error != ENOENT) return FaultOfHost(attributes.error);
  TakeAttributes(attributes, entry);
  return NoFault();
}

HostFault ExamineListedEntry(const std::string& directory, const std::string& name,
                             HostEntry& entry, const struct stat* looked) {
  entry = HostEntry{};
  entry.directory = directory;
  entry.name = name;
  entry.host_path = JoinHostPath(directory, name);
  HostAttributes attributes = ReadHostAttributes(entry.host_path, name, looked);
  // Gone since the listing began is no failure; not being able to look is.
  if (!attributes.exists && attributes.error != ENOENT) {
    return FaultOfHost(attributes.error, MissingEntry::kDirectoryOnTheWay);
  }
  TakeAttributes(attributes, entry);
  return NoFault();
}

}  // namespace kestrion
