#include "support/simulated_file_system.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "system/short_names.h"
#include "system/ascii_case.h"

namespace kestrion::simulation {
namespace {


std::shared_ptr<Node> NewDirectory(std::string name) {
  auto directory = std::make_shared<Node>();
  directory->name = std::move(name);
  directory->attributes = attribute::kDirectory;
  return directory;
}

std::uint64_t BytesBelow(const Node& directory) {
  std::uint64_t total = 0;
  for (const auto& entry : directory.slots) {
    if (!entry) continue;
    total += entry->IsDirectory() ? BytesBelow(*entry) : entry->bytes.size();
  }
  return total;
}

}  // namespace

bool IsOrdinaryFile(const Node& node) {
  return (node.attributes & (attribute::kHidden | attribute::kSystem | attribute::kVolumeLabel |
                             attribute::kDirectory)) == 0;
}

DeviceKind DeviceNamed(std::string_view path) {
  std::string_view last = SplitPath(path).last;
  std::string base = ToUpperAscii(last.substr(0, last.find('.')));
  if (base == "CON") return DeviceKind::kCon;
  if (base == "NUL") return DeviceKind::kNul;
  return DeviceKind::kNone;
}

std::string CanonicalName(std::string_view component) {
  if (component == "." || component == "..") return std::string(component);
  std::size_t dot = component.find('.');
  std::string name = ToUpperAscii(component.substr(0, dot).substr(0, 8));
  if (dot != std::string_view::npos) {
    std::string extension = ToUpperAscii(component.substr(dot + 1).substr(0, 3));
    if (!extension.empty()) name += "." + extension;
  }
  return name;
}

std::shared_ptr<Node> Location::Entry() const {
  return directory ? FindEntry(*directory, name) : nullptr;
}

FileSystem::FileSystem() { AddDrive('C'); }

void FileSystem::AddDrive(char letter) {
  Drive& drive = drives_[ToUpperAscii(letter)];
  if (!drive.root) drive.root = NewDirectory("");
}

void FileSystem::RemoveDrive(char letter) { drives_.erase(ToUpperAscii(letter)); }

Drive* FileSystem::FindDrive(char letter) {
  auto found = drives_.find(ToUpperAscii(letter));
  return found == drives_.end() ? nullptr : &found->second;
}

const Drive* FileSystem::FindDrive(char letter) const {
  auto found = drives_.find(ToUpperAscii(letter));
  return found == drives_.end() ? nullptr : &found->second;
}

void FileSystem::set_current_drive(char letter) {
  if (!FindDrive(letter)) throw std::invalid_argument("no such simulated drive");
  current_drive_ = ToUpperAscii(letter);
}

LocateError FileSystem::Parse(std::string_view path, char& letter,
                              std::vector<std::string>& directories, std::string& last) const {
  letter = current_drive_;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
    letter = ToUpperAscii(path[0]);
    rest = path.substr(2);
  }
  const Drive* drive = FindDrive(letter);
  if (!drive) return LocateError::kInvalidDrive;
  directories.clear();
  if (!rest.empty() && IsPathSeparator(rest.front())) {
    rest.remove_prefix(1);
  } else {
    directories = drive->current_directory;
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsPathSeparator(rest[i])) {
      parts.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  last = std::string(parts.back());
  parts.pop_back();
  for (std::string_view part : parts) {
    if (part.empty()) return LocateError::kPathNotFound;
    if (part == ".") continue;
    if (part == "..") {
      if (directories.empty()) return LocateError::kPathNotFound;
      directories.pop_back();
      continue;
    }
    directories.push_back(CanonicalName(part));
  }
  return LocateError::kNone;
}

LocateError FileSystem::Locate(std::string_view path, Location& location, bool ignore_not_ready) {
  std::vector<std::string> directories;
  LocateError error = Parse(path, location.drive_letter, directories, location.last);
  if (error != LocateError::kNone) return error;
  location.drive = FindDrive(location.drive_letter);
  if (location.drive->not_ready && !ignore_not_ready) return LocateError::kDriveNotReady;
  location.directory = location.drive->root;
  location.directory_path = std::string(1, location.drive_letter) + ":\\";
  for (const std::string& name : directories) {
    std::shared_ptr<Node> next = FindEntry(*location.directory, name);
    if (!next || !next->IsDirectory()) return LocateError::kPathNotFound;
    location.directory = next;
    location.directory_path += name + "\\";
  }
  location.name = CanonicalName(location.last);
  return LocateError::kNone;
}

std::shared_ptr<Node> FileSystem::MakeDirectories(std::string_view path) {
  char letter;
  std::vector<std::string> directories;
  std::string last;
  if (Parse(path, letter, directories, last) != LocateError::kNone) {
    throw std::invalid_argument("simulated path not usable: " + std::string(path));
  }
  if (!last.empty()) directories.push_back(CanonicalName(last));
  std::shared_ptr<Node> directory = FindDrive(letter)->root;
  for (const std::string& name : directories) {
    std::shared_ptr<Node> next = FindEntry(*directory, name);
    if (!next) {
      next = NewDirectory(name);
      AddEntry(*directory, next);
    } else if (!next->IsDirectory()) {
      throw std::invalid_argument("simulated path runs through a file: " + std::string(path));
    }
    directory = next;
  }
  return directory;
}

Location FileSystem::LocateCreatingDirectories(std::string_view path) {
  MakeDirectories(SplitPath(path).directory);
  Location location;
  if (Locate(path, location, true) != LocateError::kNone) {
    throw std::invalid_argument("simulated path not usable: " + std::string(path));
  }
  return location;
}

std::uint64_t FileSystem::UsedBytes(const Drive& drive) const { return BytesBelow(*drive.root); }

std::uint64_t FileSystem::FreeBytes(const Drive& drive) const {
  if (!drive.capacity) return std::numeric_limits<std::uint32_t>::max();
  std::uint64_t used = UsedBytes(drive);
  return used >= *drive.capacity ? 0 : *drive.capacity - used;
}

std::shared_ptr<Node> FindEntry(const Node& directory, std::string_view name) {
  if (name.empty()) return nullptr;
  for (const auto& entry : directory.slots) {
    if (entry && entry->name == name) return entry;
  }
  return nullptr;
}

void AddEntry(Node& directory, std::shared_ptr<Node> entry) {
  auto free_slot = std::find(directory.slots.begin(), directory.slots.end(), nullptr);
  if (free_slot != directory.slots.end()) {
    *free_slot = std::move(entry);
  } else {
    directory.slots.push_back(std::move(entry));
  }
}

void RemoveEntry(Node& directory, const Node& entry) {
  for (auto& slot : directory.slots) {
    if (slot.get() == &entry) slot = nullptr;
  }
}

}  // namespace kestrion::simulation
