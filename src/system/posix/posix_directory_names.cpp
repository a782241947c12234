#include "system/posix/posix_directory_names.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "system/posix/posix_syscalls.h"
#include "system/ascii_case.h"

namespace kestrion {
namespace {

constexpr std::uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

bool ChangesAreAllSeenHere(const std::string& directory) {
  struct statfs info;
  if (host::statfs(directory.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

KnownDirectoryNames::~KnownDirectoryNames() {
  if (inotify_ >= 0) host::close(inotify_);
}

bool KnownDirectoryNames::Watch(const std::string& directory) {
  directories_.erase(directory);
  if (unavailable_ || !ChangesAreAllSeenHere(directory)) return false;
  if (inotify_ < 0) {
    inotify_ = host::inotify_init(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
      unavailable_ = true;
      return false;
    }
  }
  // Changes from before the watch belong to no directory kept from now on.
  TakeChanges();
  int watch = host::inotify_add_watch(inotify_, directory.c_str(), kNameChanges);
  struct stat info;
  if (watch < 0 || host::stat(directory.c_str(), &info) != 0) return false;
  // One directory reached by two paths shares one watch: neither is kept.
  for (auto it = directories_.begin(); it != directories_.end();) {
    it = it->second.watch == watch ? directories_.erase(it) : std::next(it);
  }
  Watched& watched = directories_[directory];
  watched.watch = watch;
  watched.device = info.st_dev;
  watched.inode = info.st_ino;
  return true;
}

UnwatchedNames* KnownDirectoryNames::UnwatchedFor(const std::string& directory) {
  auto [it, added] = seen_here_.try_emplace(directory, false);
  if (added) it->second = ChangesAreAllSeenHere(directory);
  return it->second ? nullptr : &unwatched_;
}

void KnownDirectoryNames::Keep(const std::string& directory, std::vector<std::string> names) {
  auto it = directories_.find(directory);
  if (it == directories_.end()) return;
  Watched& known = it->second;
  known.names = std::move(names);
  known.deleted.assign(known.names.size(), false);
  known.by_capitals.clear();
  known.by_capitals.reserve(known.names.size());
  for (std::size_t i = 0; i < known.names.size(); ++i) {
    known.by_capitals.emplace(ToUpperAscii(known.names[i]), i);
  }
  known.kept = true;
}

bool KnownDirectoryNames::Known(const std::string& directory) {
  if (directories_.empty()) return false;
  TakeChanges();
  auto it = directories_.find(directory);
  if (it == directories_.end() || !it->second.kept) return false;
  // The path may lead elsewhere now, through a directory renamed on the way.
  struct stat info;
  if (host::stat(directory.c_str(), &info) != 0 || info.st_dev != it->second.device ||
      info.st_ino != it->second.inode) {
    directories_.erase(it);
    return false;
  }
  return true;
}

void KnownDirectoryNames::VisitNames(
    const std::string& directory, const std::function<void(const std::string&)>& visit) const {
  auto it = directories_.find(directory);
  if (it == directories_.end()) return;
  const Watched& known = it->second;
  for (std::size_t i = 0; i < known.names.size(); ++i) {
    if (!known.deleted[i]) visit(known.names[i]);
  }
}

std::vector<std::string> KnownDirectoryNames::NamesInAnyCase(const std::string& directory,
                                                             std::string_view name) const {
  std::vector<std::string> names;
  auto it = directories_.find(directory);
  if (it == directories_.end()) return names;
  const Watched& known = it->second;
  auto [first, last] = known.by_capitals.equal_range(ToUpperAscii(name));
  std::vector<std::size_t> places;
  for (auto at = first; at != last; ++at) {
    if (!known.deleted[at->second]) places.push_back(at->second);
  }
  std::sort(places.begin(), places.end());
  for (std::size_t place : places) names.push_back(known.names[place]);
  return names;
}

void KnownDirectoryNames::Deleted(const std::string& directory, const std::string& name) {
  unwatched_.Deleted(directory, name);
  auto it = directories_.find(directory);
  if (it == directories_.end()) return;
  ExpectedDeletion expected{it->second.watch, name, {}};
  TakeChanges(&expected);
}

void KnownDirectoryNames::Renamed(const std::string& directory, const std::string& name,
                                  const std::string& new_name) {
  unwatched_.Renamed(directory, name, new_name);
  auto it = directories_.find(directory);
  if (it == directories_.end()) return;
  ExpectedDeletion expected{it->second.watch, name, new_name};
  TakeChanges(&expected);
}

void KnownDirectoryNames::Created(const std::string& directory, const std::string& name) {
  unwatched_.Created(directory, name);
  auto it = directories_.find(directory);
  if (it == directories_.end()) return;
  ExpectedDeletion expected{it->second.watch, {}, name, true};
  TakeChanges(&expected);
}

void KnownDirectoryNames::TakeChanges(const ExpectedDeletion* expected) {
  if (inotify_ < 0) return;
  alignas(inotify_event) char buffer[8192];
  bool expected_seen = false;
  bool new_name_seen = false;
  const std::uint32_t gone = expected && !expected->new_name.empty() ? IN_MOVED_FROM : IN_DELETE;
  for (;;) {
    ssize_t got = RetryAfterSignal([&] { return host::read(inotify_, buffer, sizeof buffer); });
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) {
      // Changes that cannot be read may have been anyone's.
      ForgetAll();
      return;
    }
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      std::string name(buffer + at + sizeof event, strnlen(buffer + at + sizeof event, event.len));
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        ForgetAll();
        return;
      }
      for (auto it = directories_.begin(); it != directories_.end();) {
        if (it->second.watch != event.wd) {
          ++it;
          continue;
        }
        if (expected && !new_name_seen && !expected->new_name.empty() &&
            expected->watch == event.wd &&
            (event.mask & (expected->created ? IN_CREATE : IN_MOVED_TO)) &&
            name == expected->new_name) {
          new_name_seen = true;
          Watched& known = it->second;
          known.by_capitals.emplace(ToUpperAscii(name), known.names.size());
          known.names.push_back(name);
          known.deleted.push_back(false);
          ++it;
          continue;
        }
        bool own = expected && !expected_seen && expected->watch == event.wd &&
                   (event.mask & gone) && !expected->name.empty() && name == expected->name;
        if (!own) {
          it = directories_.erase(it);
          continue;
        }
        expected_seen = true;
        Watched& known = it->second;
        auto [first, last] = known.by_capitals.equal_range(ToUpperAscii(name));
        auto found = std::find_if(first, last, [&](const auto& place) {
          return !known.deleted[place.second] && known.names[place.second] == name;
        });
        // A name deleted that was not known: what was kept is no longer sure.
        if (found == last) {
          it = directories_.erase(it);
          continue;
        }
        known.deleted[found->second] = true;
        ++it;
      }
    }
  }
}

void KnownDirectoryNames::ForgetAll() { directories_.clear(); }

}  // namespace kestrion
