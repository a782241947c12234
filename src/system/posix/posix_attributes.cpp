#include "system/posix/posix_attributes.h"
#include "system/posix/posix_syscalls.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <vector>

namespace kestrion {
namespace {

constexpr const char* kDosAttribName = "user.DOSATTRIB";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A file without the attribute, or on a file system without extended
// attributes, has no bits; any other failure is the host's error.
bool NoAttribute(int error) { return error == ENODATA || error == ENOTSUP || error == ERANGE; }

std::uint32_t ReadDosAttrib(const std::string& host_path, int& error) {
  error = 0;
  // The size can change between the two calls; a second miss just means no bits.
  ssize_t size = host::getxattr(host_path.c_str(), kDosAttribName, nullptr, 0);
  if (size < 0 && !NoAttribute(errno)) error = errno;
  if (size <= 0) return 0;
  std::vector<char> value(static_cast<std::size_t>(size));
  size = host::getxattr(host_path.c_str(), kDosAttribName, value.data(), value.size());
  if (size < 0 && !NoAttribute(errno)) error = errno;
  if (size <= 0) return 0;
  return ParseDosAttrib(std::string_view(value.data(), static_cast<std::size_t>(size)));
}

}  // namespace

std::uint32_t ParseDosAttrib(std::string_view value) {
  if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
  std::uint32_t bits = 0;
  // Only the low bits matter: digits beyond eight shift the high ones out.
  for (std::size_t i = 2; i < value.size(); ++i) {
    int digit = HexDigit(value[i]);
    if (digit < 0) break;
    bits = (bits << 4) | static_cast<std::uint32_t>(digit);
  }
  return bits;
}

HostAttributes ReadHostAttributes(const std::string& host_path, std::string_view name,
                                  const struct stat* looked) {
  HostAttributes attributes;
  struct stat info;
  // The entry itself first; only a link needs its target looked at as well.
  if (looked) {
    info = *looked;
  } else if (host::lstat(host_path.c_str(), &info) != 0) {
    attributes.error = errno;
    return attributes;
  }
  attributes.link = S_ISLNK(info.st_mode);
  if (attributes.link && host::stat(host_path.c_str(), &info) != 0) {
    attributes.error = errno;
    return attributes;
  }
  attributes.exists = true;
  attributes.directory = S_ISDIR(info.st_mode);
  attributes.regular = S_ISREG(info.st_mode);
  attributes.would_block = S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
  attributes.character_device = S_ISCHR(info.st_mode);
  std::uint32_t bits = ReadDosAttrib(host_path, attributes.error);
  if (attributes.error != 0) {
    attributes.exists = false;
    return attributes;
  }
  attributes.read_only = (info.st_mode & S_IWUSR) == 0 || (bits & dos_attribute::kReadOnly) != 0;
  attributes.hidden = name.starts_with('.') || (bits & dos_attribute::kHidden) != 0;
  attributes.system = (bits & dos_attribute::kSystem) != 0;
  attributes.archive = (bits & dos_attribute::kArchive) != 0;
  attributes.device = static_cast<std::uint64_t>(info.st_dev);
  attributes.inode = static_cast<std::uint64_t>(info.st_ino);
  return attributes;
}

}  // namespace kestrion
