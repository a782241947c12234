// The DOS services on a POSIX host: the hosted DOS over the POSIX primitives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_services.h"
#include "system/hosted/hosted_dos_services.h"
#include "system/posix/posix_directory_names.h"

namespace kestrion {

// A command interpreter built into the program. When Execute's program is the
// very file at host_path (the same device and inode), run is given the command
// tail in this process, with the environment a child would have been given,
// and its exit status is the program's: no process is started. It is also
// given the names of directories the run has read and watched, which it keeps
// right about the files it makes.
struct BuiltInInterpreter {
  std::string host_path;
  std::function<int(const std::vector<std::string>& environment, std::string_view command_tail,
                    KnownDirectoryNames& known_names)>
      run;
};

// What the back end is made from: normally the process's own arguments and
// environment; tests give their own, and their own terminal and output.
struct PosixHostSetup {
  std::vector<std::string> arguments;      // the program's arguments after its name
  std::vector<std::string> environment;    // NAME=value entries, in order
  std::string terminal_path = "/dev/tty";  // CON and the display
  int standard_output = 1;
  int standard_error = 2;
  int lock_wait_ms = 60000;  // how long LockForRun waits for another run's lock
  BuiltInInterpreter built_in_interpreter;  // none while run is empty
};

std::unique_ptr<DosServices> MakePosixDosServices(int argc, char** argv, char** envp,
                                                  BuiltInInterpreter built_in = {});
std::unique_ptr<DosServices> MakePosixDosServices(PosixHostSetup setup);

// The largest memory block the limits leave, in paragraphs, at most 0xFFFF;
// RLIM_INFINITY means no limit.
std::uint32_t ParagraphsWithinLimits(unsigned long long address_space_limit,
                                     unsigned long long data_limit);

class PosixDosServices final : public HostedDosServices {
 public:
  explicit PosixDosServices(const PosixHostSetup& setup);
};

}  // namespace kestrion
