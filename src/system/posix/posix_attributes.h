// DOS attributes of host entries, by the convention of Samba and Wine: read-only
// when the owner's write bit is clear, hidden when the name begins with ".", and
// any of read-only (01h), hidden (02h) and system (04h) from the user.DOSATTRIB
// extended attribute.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "system/dos_services.h"

namespace kestrion {

struct HostAttributes {
  bool exists = false;
  int error = 0;  // the host errno when it does not (or cannot be looked at)
  bool directory = false;
  bool regular = false;
  bool would_block = false;  // a FIFO or socket: opening or reading it waits for another side
  bool character_device = false;
  bool link = false;         // the name itself is a symbolic link (the rest is of its target)
  bool read_only = false;
  bool hidden = false;
  bool system = false;
  bool archive = false;
  // Which file it is: the same pair for every name of one file.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Of the entry at host_path (symbolic links followed), whose name in its
// directory is name. looked, when given, is the entry's own status (not
// followed) taken a moment before, and is not asked for again.
HostAttributes ReadHostAttributes(const std::string& host_path, std::string_view name,
                                  const struct stat* looked = nullptr);

// The attribute bits of a user.DOSATTRIB value: "0x" and hex digits at its start;
// 0 for anything else.
std::uint32_t ParseDosAttrib(std::string_view value);

}  // namespace kestrion
