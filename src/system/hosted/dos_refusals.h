// The one table of what DOS refuses to do with an entry: by what is asked (open,
// create, delete, ...) and what the name stands for (a directory, a device, a
// link, a read-only or hidden file, ...), the code the service fails with. The
// hosted DOS and kcommand both ask it, so that a host never decides on its own.
#pragma once

#include <optional>
#include <string_view>

#include "system/dos_services.h"
#include "system/hosted/host_primitives.h"

namespace kestrion {

enum class DosAct {
  kOpenForReading,
  kOpenForWriting,
  kCreate,       // 3Ch: made anew, or an existing file emptied
  kDelete,       // 41h, and setting an installed file aside
  kReplace,      // a file written anew to take the place of the one named
  kExecute,      // 4Bh
  kCheckProgram, // whether 4Bh could start it
  kCopyFrom,     // the source of a copy command
  kCopyOnto,     // the target of a copy command (no directory)
  kSendOutput,   // the file a command's output is sent to
};

enum class RefusalKind {
  kMissing,
  kDirectory,
  kDevice,
  kWaits,
  kLink,
  kDanglingLink,
  kNotRegular,
  kReadOnly,
  kHiddenOrSystem,
};

struct Refusal {
  DosErrorCode code = 0;
  RefusalKind kind = RefusalKind::kMissing;
};

// Why DOS refuses the act on the entry, or nothing when it goes ahead.
std::optional<Refusal> RefusalFor(DosAct act, const HostEntry& entry);

// The refusal in words for a sysop's diagnostic ("a directory", ...); a
// read-only file in the host's words for it.
std::string_view RefusalWords(RefusalKind kind, std::string_view read_only_words);

}  // namespace kestrion
