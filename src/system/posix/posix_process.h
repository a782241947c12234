// Running a child program and waiting for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrion {

struct HostRunResult {
  int error = 0;        // the host errno of a failed start; 0 when the program ran
  int wait_status = 0;  // how it ended, as waitpid tells it
};

// Starts the program at host_path with exactly these arguments (argv[0]
// included) and this environment, and waits until it has ended.
HostRunResult RunHostProgram(const std::string& host_path,
                             const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment);

// The host path of the file called name in this program's own directory (as
// the kernel knows the program, links resolved); empty when it cannot be told.
std::string PathBesideThisProgram(const std::string& name);

// Opens any of the standard handles 0, 1 and 2 that is closed on the null
// device, so that no file the program opens takes its place and receives what
// was meant for the console. 0, or the errno when one stays closed: the
// program must then not run.
int OpenClosedStandardHandles();

// A wait status as DOS's return code: the exit code in the low byte, and in the
// high byte 0 for a program that ended by itself, 1 for one a signal stopped
// (its number in the low byte).
std::uint16_t DosReturnCode(int wait_status);

}  // namespace kestrion
