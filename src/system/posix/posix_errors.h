// The one table that turns host failures (errno values) into what a DOS service
// would have reported: a DOS error code, and for device failures the code of the
// critical-error call-out as well.
#pragma once

#include <cstdint>

#include "system/dos_services.h"

namespace kestrion {

struct HostFailure {
  DosErrorCode code = 0;
  bool critical = false;           // the critical-error call-out "ran"
  std::uint8_t critical_code = 0;  // its code when it did
};

// ENOENT means a missing file, unless the caller knows that a directory on the
// way to it is what is missing.
enum class MissingEntry { kFile, kDirectoryOnTheWay };

HostFailure MapHostError(int host_error, MissingEntry missing = MissingEntry::kFile);

// Failures that mean the disk is full: a write reports fewer bytes instead.
bool IsDiskFull(int host_error);

}  // namespace kestrion
