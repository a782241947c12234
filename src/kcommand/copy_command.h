// One command line run as kcommand runs it, whether by its own main or inside
// kestrn, which makes its copies itself when COMSPEC names the kcommand beside
// it: the same refusals, messages, exit status and files either way.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "system/posix/posix_dos_services.h"
#include "system/posix/posix_paths.h"

namespace kestrion::kcommand {

// What one process keeps from one command to the next: the directories whose
// stale hidden new files it has removed already. A process that makes many
// copies into one directory reads it for them once.
struct CommandSession {
  std::set<std::string> tidied_directories;
};

// Runs "/C copy SOURCE TARGET [> OUTPUT]": the output opened, the line parsed,
// the copy made; every message goes to standard output unless the line
// redirects it. Gives the exit status, 0 copied, 1 refused or failed.
int RunCommandLine(const HostPathResolver& paths, std::string_view line,
                   CommandSession& session);

// RunCommandLine with the paths of this environment (NAME=value entries): what
// a kcommand started with the environment would do. known_names, when given,
// are the names of directories that the process has read and watched.
int RunCommandLineIn(const std::vector<std::string>& environment, std::string_view line,
                     CommandSession& session, KnownDirectoryNames* known_names = nullptr);

// The back end's interpreter for the kcommand at host_path, run in this
// process: every copy of a run through one session of its own.
BuiltInInterpreter KcommandInThisProcess(std::string host_path);

}  // namespace kestrion::kcommand
