// The names of directories the back end has read whole, kept for later listings
// only while the kernel can tell that nobody has changed those directories
// since: an inotify watch is taken before the directory is read, and any change
// it reports that is not the back end's own deletion, a directory that is no
// longer the one at its path, or a watch that cannot be had means a fresh read.
// Only local file systems count: inotify does not see another machine's changes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "system/posix/posix_unwatched_names.h"

namespace kestrion {

// Whether the directory is on a file system whose every change passes through
// this kernel (ext2/3/4, XFS, Btrfs, tmpfs, F2FS), so that a watch sees it and
// a look costs no round trip to a server. Network and FUSE file systems are
// changed from elsewhere unseen.
bool ChangesAreAllSeenHere(const std::string& directory);

class KnownDirectoryNames {
 public:
  KnownDirectoryNames() = default;
  ~KnownDirectoryNames();
  KnownDirectoryNames(const KnownDirectoryNames&) = delete;
  KnownDirectoryNames& operator=(const KnownDirectoryNames&) = delete;

  // To call before the directory is read whole; false when its changes cannot
  // be seen, and then nothing is kept for it.
  bool Watch(const std::string& directory);

  // The names of a whole read that began after Watch, in directory order.
  void Keep(const std::string& directory, std::vector<std::string> names);

  // Whether the names are certainly still the directory's; when not, the
  // directory has to be read again.
  bool Known(const std::string& directory);

  // Every name of a known directory given to visit in directory order, with
  // no copy of them all; visit must not change what is kept.
  void VisitNames(const std::string& directory,
                  const std::function<void(const std::string&)>& visit) const;
  // Of a known directory, in directory order, the names that differ from name
  // only in the case of ASCII letters.
  std::vector<std::string> NamesInAnyCase(const std::string& directory,
                                          std::string_view name) const;

  // The back end itself has just deleted name from the directory: the change
  // the watch reports for it keeps the names, less that one.
  void Deleted(const std::string& directory, const std::string& name);
  // The back end itself has just renamed name to new_name in the directory: the
  // changes the watch reports for it keep the names, new_name after the rest.
  void Renamed(const std::string& directory, const std::string& name,
               const std::string& new_name);
  // A copy in this process has just linked a new file under name: the change
  // the watch reports for it keeps the names, name after the rest.
  void Created(const std::string& directory, const std::string& name);

  // For a directory on a file system whose changes no watch can see here (a
  // share, FUSE): the run's names of such directories, kept for the look-ups
  // of other letter cases only, which the three changes above reach too.
  // Null for any other directory.
  UnwatchedNames* UnwatchedFor(const std::string& directory);

 private:
  struct Watched {
    int watch = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool kept = false;
    std::vector<std::string> names;  // in directory order
    std::vector<bool> deleted;       // by the back end since the read
    // Where each name stands, by its spelling in capitals.
    std::unordered_multimap<std::string, std::size_t> by_capitals;
  };
  struct ExpectedDeletion {
    int watch = -1;
    std::string name;
    std::string new_name;  // a rename's, which reports its two names apart
    bool created = false;  // new_name is made by a link, not a rename
  };

  // Takes every change reported so far; the one expected deletion is applied,
  // any other change forgets the directory it happened in.
  void TakeChanges(const ExpectedDeletion* expected = nullptr);
  void ForgetAll();

  int inotify_ = -1;
  bool unavailable_ = false;  // no inotify for this run
  std::map<std::string, Watched> directories_;
  UnwatchedNames unwatched_;
  std::map<std::string, bool> seen_here_;  // by directory: all its changes pass this kernel
};

}  // namespace kestrion
