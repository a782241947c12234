// Everything a simulated drive holds, in directory order, so that two states of
// the disks can be compared whole: names, attributes and bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/simulated_dos.h"

namespace kestrion {

struct DiskEntry {
  std::string path;  // C:\SHOW\NOW.ANS; a directory's ends in "\"
  std::uint8_t attributes = 0;
  std::string bytes;  // a file's contents

  bool operator==(const DiskEntry&) const = default;
};

using DiskSnapshot = std::vector<DiskEntry>;

// Every entry below the root ("C:\"), depth first, each directory's entries in
// directory order.
DiskSnapshot SnapshotDisk(SimulatedDos& dos, std::string_view root = "C:\\");

// The first difference, for a failure message; empty when the two are equal.
std::string DescribeDifference(const DiskSnapshot& expected, const DiskSnapshot& actual);

}  // namespace kestrion
