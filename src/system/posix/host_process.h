// Running a child program and waiting for it.
#pragma once

#include <string>
#include <vector>

namespace kestrion {

// Starts the program at host_path with exactly these arguments (argv[0]
// included) and this environment, and waits until it has ended. Gives 0 when it
// ran, whatever its exit status, else the host errno of the failed fork or exec.
int RunHostProgram(const std::string& host_path, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment);

}  // namespace kestrion
