#include "system/posix/posix_new_file.h"
#include "system/posix/posix_directory_names.h"
#include "system/posix/posix_syscalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "system/hosted/hidden_names.h"

namespace kestrion {
namespace {

std::string Joined(const std::string& directory, const std::string& name) {
  return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string HiddenName(const char* prefix) { return RandomHiddenName(prefix, ".new"); }

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives a file without a name a hidden one in its directory.
int NameUnnamedFile(HostNewFile& file) {
  std::string descriptor = DescriptorPath(file.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = HiddenName(file.prefix.c_str());
    if (host::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, Joined(file.directory, name).c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
      file.name = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

HostNewFile CreateHostNewFile(const std::string& directory, const char* prefix, mode_t mode,
                              int& error) {
  HostNewFile file;
  file.directory = directory.empty() ? "." : directory;
  file.prefix = prefix;
  error = 0;
  file.fd = OpenRetried(file.directory, O_TMPFILE | O_WRONLY, mode);
  if (file.fd >= 0) return file;
  // File systems without unnamed files: a hidden name from the start.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    error = errno;
    return file;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.name = HiddenName(prefix);
    file.fd = OpenRetried(Joined(file.directory, file.name), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (file.fd >= 0) return file;
    if (errno != EEXIST) break;
  }
  error = errno;
  file.name.clear();
  return file;
}

int PutHostNewFileInPlace(HostNewFile& file, const std::string& target, bool flush,
                          TargetNow target_now) {
  int error = 0;
  if (flush && RetryAfterSignal([&] { return host::fsync(file.fd); }) != 0) error = errno;
  // A link never replaces a file: one there after all leaves the target as it
  // was, and the rename below replaces it.
  if (error == 0 && file.name.empty() && target_now == TargetNow::kThoughtMissing &&
      host::linkat(AT_FDCWD, DescriptorPath(file.fd).c_str(), AT_FDCWD, target.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
    // On Linux the descriptor is gone even when close is interrupted.
    if (host::close(file.fd) != 0 && errno != EINTR) error = errno;
    file.fd = -1;
    if (error != 0) {
      // The name was made by this link alone: taking it away leaves the target
      // as it was, missing.
      host::unlink(target.c_str());
      return error;
    }
    if (flush) SyncHostDirectoryOf(target);
    return 0;
  }
  // A name of its own first: a link cannot replace an existing file, a rename can.
  if (error == 0 && file.name.empty()) error = NameUnnamedFile(file);
  // On Linux the descriptor is gone even when close is interrupted.
  if (host::close(file.fd) != 0 && errno != EINTR && error == 0) error = errno;
  file.fd = -1;
  if (error == 0 && host::rename(Joined(file.directory, file.name).c_str(), target.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    if (!file.name.empty()) host::unlink(Joined(file.directory, file.name).c_str());
    return error;
  }
  if (flush) SyncHostDirectoryOf(target);
  return 0;
}

void DiscardHostNewFile(HostNewFile& file) {
  if (file.fd >= 0) host::close(file.fd);
  file.fd = -1;
  if (!file.name.empty()) host::unlink(Joined(file.directory, file.name).c_str());
  file.name.clear();
}

bool RemoveStaleHostNewFiles(const std::string& directory, const char* prefix,
                             KnownDirectoryNames* known) {
  std::string wanted = prefix;
  time_t hour_ago = host::time(nullptr) - 3600;
  auto remove_if_stale = [&](const std::string& name) {
    if (name.compare(0, wanted.size(), wanted) != 0 || !name.ends_with(".new")) return;
    struct stat info;
    std::string path = Joined(directory, name);
    if (host::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_mtime < hour_ago && host::unlink(path.c_str()) == 0 && known) {
      known->Deleted(directory, name);
    }
  };
  if (known && known->Known(directory)) {
    // Only the hidden new files are taken out first: a removal changes what
    // is kept.
    std::vector<std::string> hidden;
    known->VisitNames(directory, [&](const std::string& name) {
      if (name.compare(0, wanted.size(), wanted) == 0) hidden.push_back(name);
    });
    for (const std::string& name : hidden) remove_if_stale(name);
    return true;
  }
  DIR* dir = host::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return false;
  int error = 0;
  while (dirent* entry = NextDirectoryEntry(dir, error)) remove_if_stale(entry->d_name);
  host::closedir(dir);
  return error == 0;
}

void SyncHostDirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = OpenRetried(directory, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return;
  // A file system that cannot sync a directory has nothing to make lasting.
  RetryAfterSignal([&] { return host::fsync(fd); });
  host::close(fd);
}

}  // namespace kestrion
