// The names of directories whose changes no watch can see (a share, a FUSE
// mount), read once in a run for the look-ups of names in other letter cases,
// where trying every case would cost a round trip to the server each. They
// are taken only while the directory's identity and times are the ones seen
// just before the read, or after one of the run's own changes: any other
// change means a fresh read. Another machine may still change the directory
// unseen for a moment, as it may just after any look; every file is still
// checked on its descriptor when it is opened, so the names only choose
// which name to try.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrion {

class UnwatchedNames {
 public:
  // Keeps the names of a whole read of the directory; before is its fstat
  // taken before the read began.
  void Keep(const std::string& directory, const struct stat& before,
            std::vector<std::string> names);

  // The kept names that differ from name only in the case of ASCII letters, in
  // the order read (names the run added since, after them); nothing when no
  // names are kept or the directory may have changed since.
  std::optional<std::vector<std::string>> NamesInAnyCase(const std::string& directory,
                                                         std::string_view name);

  // The run's own changes, followed in what is kept.
  void Deleted(const std::string& directory, const std::string& name);
  void Renamed(const std::string& directory, const std::string& name,
               const std::string& new_name);
  void Created(const std::string& directory, const std::string& name);

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Stamp& other) const;
  };
  struct Kept {
    Stamp stamp;
    std::vector<std::string> names;
    std::vector<bool> gone;
    // Where each name stands, by its spelling in capitals.
    std::unordered_multimap<std::string, std::size_t> by_capitals;
  };

  static Stamp StampOf(const struct stat& info);
  // The directory's stamp now, or nothing when it cannot be had.
  static std::optional<Stamp> StampNow(const std::string& directory);
  void Add(Kept& kept, const std::string& name);
  // Marks the name gone; false when it was not among the names kept.
  bool Remove(Kept& kept, const std::string& name);
  // After one of the run's own changes: the directory's new times are its own.
  void Restamp(std::map<std::string, Kept>::iterator it);

  std::map<std::string, Kept> kept_;
};

}  // namespace kestrion
