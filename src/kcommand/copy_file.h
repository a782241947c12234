// The two things kcommand does to files: copy one file onto a target, and open
// the file or device that receives its output. Paths follow the host back end's
// rules.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "system/posix/posix_paths.h"

namespace kestrion::kcommand {

struct Outcome {
  bool ok = false;
  std::string message;  // one line, without its line end
};

// Copies the bytes of one ordinary file onto target, replacing it; a target that
// is a directory receives the source's name. The target is written as a new
// file beside it and renamed over it at the end, so a failure leaves the old
// target (or none) in place. A file is never copied onto itself, and a
// read-only target is refused. The stale hidden new files of the directory
// written are removed, unless it is among the tidied directories (which it
// then joins) or a copy with tidied directories of its own removed them a few
// minutes ago (the time it wrote on the directory); without them, every copy
// tidies.
Outcome CopyOneFile(const HostPathResolver& paths, std::string_view source,
                    std::string_view target, std::set<std::string>* tidied = nullptr);

// Whether two names lead to one file on the host, or would once it is made. A
// device is no file that output could destroy: never the same.
bool NameTheSameFile(const HostPathResolver& paths, std::string_view a, std::string_view b);

// The descriptor that receives the output for "> name", or -1 with the reason.
// A symbolic link, a FIFO, a directory or a read-only file is refused.
int OpenOutput(const HostPathResolver& paths, std::string_view name, std::string& error);
// The same for a name resolved already.
int OpenOutput(const HostPathResult& resolved, std::string_view name, std::string& error);

}  // namespace kestrion::kcommand
