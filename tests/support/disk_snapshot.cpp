#include "support/disk_snapshot.h"

#include <algorithm>

namespace kestrion {
namespace {

constexpr std::uint8_t kDirectoryBit = 0x10;

void AddEntries(SimulatedDos& dos, const std::string& directory, DiskSnapshot& snapshot) {
  for (const std::string& name : dos.ListDirectory(directory)) {
    std::string path = directory + name;
    DiskEntry entry;
    entry.attributes = dos.Attributes(path).value_or(0);
    if (entry.attributes & kDirectoryBit) {
      entry.path = path + "\\";
      snapshot.push_back(entry);
      AddEntries(dos, entry.path, snapshot);
    } else {
      entry.path = path;
      entry.bytes = dos.FileBytes(path).value_or("");
      snapshot.push_back(entry);
    }
  }
}

std::string Show(const DiskEntry& entry) {
  std::string shown = entry.path + " attributes " + std::to_string(entry.attributes);
  if (!(entry.attributes & kDirectoryBit)) {
    shown += " bytes \"" + entry.bytes.substr(0, 60) + (entry.bytes.size() > 60 ? "...\"" : "\"");
  }
  return shown;
}

}  // namespace

DiskSnapshot SnapshotDisk(SimulatedDos& dos, std::string_view root) {
  DiskSnapshot snapshot;
  AddEntries(dos, std::string(root), snapshot);
  return snapshot;
}

std::string DescribeDifference(const DiskSnapshot& expected, const DiskSnapshot& actual) {
  std::size_t common = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (!(expected[i] == actual[i])) {
      return "expected " + Show(expected[i]) + ", found " + Show(actual[i]);
    }
  }
  if (expected.size() > common) return "missing " + Show(expected[common]);
  if (actual.size() > common) return "unexpected " + Show(actual[common]);
  return {};
}

}  // namespace kestrion
