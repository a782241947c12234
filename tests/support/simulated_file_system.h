// The disks of the simulated DOS: drives holding directory trees of files with
// attributes, and the DOS way of resolving a path on them.
//
// A directory keeps its entries in slots, as a DOS directory does: a deleted
// entry leaves a free slot, and a new entry takes the first free slot (or goes
// at the end when there is none). A search remembers the slot it stands at, so
// deleting entries it has passed, or the one it has just given, disturbs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_services.h"

namespace kestrion::simulation {

namespace attribute = ::kestrion::dos_attribute;

struct Node {
  std::string name;  // in capitals, at most 8.3
  std::uint8_t attributes = 0;
  std::string bytes;                         // a file's contents
  std::vector<std::shared_ptr<Node>> slots;  // a directory's entries; null is a free slot

  bool IsDirectory() const { return (attributes & attribute::kDirectory) != 0; }
};

// Neither hidden, nor system, nor a directory, nor the volume label.
bool IsOrdinaryFile(const Node& node);

struct Drive {
  std::shared_ptr<Node> root;
  std::vector<std::string> current_directory;  // names from the root down
  std::optional<std::uint64_t> capacity;       // bytes of file data the disk holds
  bool not_ready = false;
};

enum class DeviceKind { kNone, kCon, kNul };

// CON and NUL in any directory, in any case, with any extension.
DeviceKind DeviceNamed(std::string_view path);

// A path component as DOS stores it: capitals, the name cut to 8 characters and
// the extension to 3; a name with an empty extension loses its dot.
std::string CanonicalName(std::string_view component);

enum class LocateError { kNone, kInvalidDrive, kDriveNotReady, kPathNotFound };

// Where a path leads: the directory holding its last component.
struct Location {
  char drive_letter = 'C';
  Drive* drive = nullptr;
  std::shared_ptr<Node> directory;
  std::string directory_path;  // absolute and canonical, ending in "\": C:\SETS\ .
  std::string last;            // the last component as written (templates need it raw)
  std::string name;            // the last component as stored

  std::shared_ptr<Node> Entry() const;  // the entry named, when it exists
};

class FileSystem {
 public:
  FileSystem();  // drive C:, empty and current

  void AddDrive(char letter);
  void RemoveDrive(char letter);
  Drive* FindDrive(char letter);
  const Drive* FindDrive(char letter) const;
  char current_drive() const { return current_drive_; }
  void set_current_drive(char letter);

  // The directory part must exist. A drive that is not ready stops the
  // resolution unless ignore_not_ready (the tests' own view of the disks).
  LocateError Locate(std::string_view path, Location& location, bool ignore_not_ready = false);

  // The tests' helpers: the directories on the way are created as needed.
  std::shared_ptr<Node> MakeDirectories(std::string_view path);
  Location LocateCreatingDirectories(std::string_view path);

  std::uint64_t UsedBytes(const Drive& drive) const;
  // Bytes the disk can still take; huge when it has no capacity set.
  std::uint64_t FreeBytes(const Drive& drive) const;

 private:
  LocateError Parse(std::string_view path, char& letter, std::vector<std::string>& directories,
                    std::string& last) const;

  std::map<char, Drive> drives_;
  char current_drive_ = 'C';
};

std::shared_ptr<Node> FindEntry(const Node& directory, std::string_view name);
// Takes the first free slot, or a new one at the end.
void AddEntry(Node& directory, std::shared_ptr<Node> entry);
void RemoveEntry(Node& directory, const Node& entry);

}  // namespace kestrion::simulation
