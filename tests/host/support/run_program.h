// Runs a built program as a child and collects what it wrote.
#pragma once

#include <string>
#include <vector>

namespace kestrion::testing {

struct ProgramRun {
  int exit_status = -1;  // -1 when it did not end normally
  std::string output;    // standard output
  std::string errors;    // standard error
};

// arguments are the ones after argv[0]; the child starts in directory with only
// the given environment and no standard input.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& directory);

}  // namespace kestrion::testing
