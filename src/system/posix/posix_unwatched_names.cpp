#include "system/posix/posix_unwatched_names.h"

#include <algorithm>

#include "system/ascii_case.h"
#include "system/posix/posix_syscalls.h"

namespace kestrion {

bool UnwatchedNames::Stamp::operator==(const Stamp& other) const {
  return device == other.device && inode == other.inode &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

UnwatchedNames::Stamp UnwatchedNames::StampOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
}

std::optional<UnwatchedNames::Stamp> UnwatchedNames::StampNow(const std::string& directory) {
  struct stat info;
  if (host::stat(directory.empty() ? "." : directory.c_str(), &info) != 0) return std::nullopt;
  return StampOf(info);
}

void UnwatchedNames::Keep(const std::string& directory, const struct stat& before,
                          std::vector<std::string> names) {
  Kept& kept = kept_[directory];
  kept.stamp = StampOf(before);
  kept.names.clear();
  kept.gone.clear();
  kept.by_capitals.clear();
  kept.by_capitals.reserve(names.size());
  for (const std::string& name : names) Add(kept, name);
}

std::optional<std::vector<std::string>> UnwatchedNames::NamesInAnyCase(
    const std::string& directory, std::string_view name) {
  auto it = kept_.find(directory);
  if (it == kept_.end()) return std::nullopt;
  std::optional<Stamp> now = StampNow(directory);
  if (!now || !(*now == it->second.stamp)) {
    kept_.erase(it);
    return std::nullopt;
  }
  const Kept& kept = it->second;
  auto [first, last] = kept.by_capitals.equal_range(ToUpperAscii(name));
  std::vector<std::size_t> places;
  for (auto at = first; at != last; ++at) {
    if (!kept.gone[at->second]) places.push_back(at->second);
  }
  std::sort(places.begin(), places.end());
  std::vector<std::string> names;
  for (std::size_t place : places) names.push_back(kept.names[place]);
  return names;
}

void UnwatchedNames::Deleted(const std::string& directory, const std::string& name) {
  auto it = kept_.find(directory);
  if (it == kept_.end()) return;
  if (!Remove(it->second, name)) {
    kept_.erase(it);
    return;
  }
  Restamp(it);
}

void UnwatchedNames::Renamed(const std::string& directory, const std::string& name,
                             const std::string& new_name) {
  auto it = kept_.find(directory);
  if (it == kept_.end()) return;
  // A rename over a name kept replaces it: the old entry goes too.
  if (!Remove(it->second, name)) {
    kept_.erase(it);
    return;
  }
  Remove(it->second, new_name);
  Add(it->second, new_name);
  Restamp(it);
}

void UnwatchedNames::Created(const std::string& directory, const std::string& name) {
  auto it = kept_.find(directory);
  if (it == kept_.end()) return;
  Add(it->second, name);
  Restamp(it);
}

void UnwatchedNames::Add(Kept& kept, const std::string& name) {
  kept.by_capitals.emplace(ToUpperAscii(name), kept.names.size());
  kept.names.push_back(name);
  kept.gone.push_back(false);
}

bool UnwatchedNames::Remove(Kept& kept, const std::string& name) {
  auto [first, last] = kept.by_capitals.equal_range(ToUpperAscii(name));
  for (auto at = first; at != last; ++at) {
    if (!kept.gone[at->second] && kept.names[at->second] == name) {
      kept.gone[at->second] = true;
      return true;
    }
  }
  return false;
}

void UnwatchedNames::Restamp(std::map<std::string, Kept>::iterator it) {
  std::optional<Stamp> now = StampNow(it->first);
  // Another directory at the path now is none whose names are kept.
  if (!now || now->device != it->second.stamp.device || now->inode != it->second.stamp.inode) {
    kept_.erase(it);
    return;
  }
  it->second.stamp = *now;
}

}  // namespace kestrion
