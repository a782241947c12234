#include "system/posix/posix_case_variants.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "system/posix/posix_directory_names.h"
#include "system/posix/posix_paths.h"
#include "system/posix/posix_syscalls.h"
#include "system/posix/posix_unwatched_names.h"
#include "system/ascii_case.h"

namespace kestrion {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { host::closedir(dir); }
};

// For one look-up with nothing kept: whether one read of the directory costs
// fewer round trips to a share's server than a try of each case would, a
// read taking about one per 4 KB of the directory. On a local disk a try
// costs no trip, and the cases are tried.
bool ReadingCostsLess(const std::string& directory, std::string_view name) {
  if (!CaseVariants(name, kFewCaseVariants).empty()) return false;
  std::string at = directory.empty() ? std::string(".") : directory;
  struct stat info;
  if (ChangesAreAllSeenHere(at) || host::stat(at.c_str(), &info) != 0) return false;
  std::vector<std::string> variants = CaseVariants(name, kMostCaseVariants);
  std::size_t trips = static_cast<std::size_t>(info.st_size / 4096) + 1;
  return variants.empty() || variants.size() > trips;
}

}  // namespace

std::vector<std::string> CaseVariants(std::string_view name, std::size_t most) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsAsciiLetter(name[i])) letters.push_back(i);
  }
  if (letters.size() >= 64 || (std::size_t{1} << letters.size()) > most) return {};
  std::vector<std::string> variants;
  for (std::size_t mask = 0; mask < (std::size_t{1} << letters.size()); ++mask) {
    std::string variant(name);
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = variant[letters[bit]];
      c = (mask >> bit) & 1 ? ToLowerAscii(c) : ToUpperAscii(c);
    }
    variants.push_back(std::move(variant));
  }
  return variants;
}

HostEntryLookup FindCaseVariants(const std::string& directory, std::string_view name,
                                 std::vector<std::string>& found) {
  found.clear();
  std::vector<std::string> variants = CaseVariants(name, kMostCaseVariants);
  if (variants.empty()) return {std::nullopt, ENAMETOOLONG};
  // Looked up from the directory itself, each try walks one component, not the
  // whole path again.
  int at = OpenRetried(directory.empty() ? "." : directory, O_PATH | O_DIRECTORY);
  if (at < 0) return {std::nullopt, errno == ENOENT ? 0 : errno};
  int error = 0;
  for (const std::string& variant : variants) {
    struct stat info;
    if (host::fstatat(at, variant.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      found.push_back(variant);
    } else if (errno != ENOENT) {
      error = errno;
      break;
    }
  }
  host::close(at);
  return {std::nullopt, error};
}

HostEntryLookup LookUpHostEntry(const std::string& directory, std::string_view name) {
  struct stat info;
  std::string exact = JoinHostPath(directory, name);
  if (host::lstat(exact.c_str(), &info) == 0) {
    return {std::string(name), 0, S_ISDIR(info.st_mode), info};
  }
  if (errno != ENOENT) return {std::nullopt, errno};
  return LookUpOtherCases(directory, name);
}

HostEntryLookup LookUpOtherCases(const std::string& directory, std::string_view name,
                                 UnwatchedNames* unwatched) {
  if (name == "." || name == "..") return {std::nullopt, ENOENT};

  if (unwatched) {
    if (std::optional<std::vector<std::string>> kept = unwatched->NamesInAnyCase(directory, name)) {
      // The exact name was just seen to be missing, whatever was read before.
      std::erase(*kept, std::string(name));
      if (kept->empty()) return {std::nullopt, 0};
      if (kept->size() == 1) return {kept->front(), 0};
      // Two are decided by the directory's own order: it is read again.
    }
  }

  // Trying the other cases of a short name costs less than reading a large
  // directory; the directory is read only when two of them are there (the
  // first in its order wins), when a name has too many letters to try, or,
  // where the names read can serve the run's later look-ups, when it has more
  // than a few.
  bool read_instead = unwatched ? CaseVariants(name, kFewCaseVariants).empty()
                                : ReadingCostsLess(directory, name);
  if (!read_instead) {
    std::vector<std::string> found;
    HostEntryLookup tried = FindCaseVariants(directory, name, found);
    if (tried.error != 0 && tried.error != ENAMETOOLONG) return tried;
    if (tried.error == 0 && found.empty()) return {std::nullopt, 0};
    if (tried.error == 0 && found.size() == 1) return {found.front(), 0};
  }

  std::unique_ptr<DIR, DirCloser> dir(host::opendir(directory.empty() ? "." : directory.c_str()));
  if (!dir) return {std::nullopt, errno};
  // The directory's times before the read tell later whether it changed since.
  struct stat before;
  bool keep = unwatched && host::fstat(dirfd(dir.get()), &before) == 0;
  std::vector<std::string> names;
  std::optional<std::string> first;
  int error = 0;
  while (dirent* entry = NextDirectoryEntry(dir.get(), error)) {
    if (!first && EqualsIgnoringAsciiCase(entry->d_name, name)) {
      first = entry->d_name;
      if (!keep) break;
    }
    if (keep) names.emplace_back(entry->d_name);
  }
  // A match read before a failure is found all the same, as without keeping.
  if (error != 0) return {first, first ? 0 : error};
  if (keep) unwatched->Keep(directory, before, std::move(names));
  return {first, 0};
}

}  // namespace kestrion
