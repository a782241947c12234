// What a resolved host path stands for, in the hosted DOS's terms: its kind and
// DOS attributes by one look, and a host failure as DOS would report it. The
// POSIX primitives and kcommand look at names this one way.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "system/hosted/host_primitives.h"
#include "system/posix/posix_errors.h"
#include "system/posix/posix_paths.h"

namespace kestrion {

// The entry at the path; a failure only when the look itself failed (gone
// since the path was resolved counts as missing).
// With looked, the entry's own status just taken by its look-up stands for the
// host's answer.
HostFault ExamineHostEntry(const HostPath& host, HostEntry& entry,
                           const struct stat* looked = nullptr);

// The entry of a name found in a directory, under that name.
HostFault ExamineListedEntry(const std::string& directory, const std::string& name,
                             HostEntry& entry, const struct stat* looked = nullptr);

// A host errno as DOS would report it, with the host's words for it.
HostFault FaultOfHost(int host_error, MissingEntry missing = MissingEntry::kFile);

// The text by which two looks tell one file: device and inode.
std::string IdentityText(std::uint64_t device, std::uint64_t inode);
std::string IdentityText(const struct stat& info);

}  // namespace kestrion
