// The POSIX back end as the host tests make it. Their files are made and read
// through ScratchDirectory (programs/program_runner.h), the one scratch helper
// of every test program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "programs/program_runner.h"
#include "system/dos_services.h"

namespace kestrion::testing {

// A back end with the given environment and arguments; its console output and
// error output go nowhere that the test runner prints, and it has no terminal.
std::unique_ptr<DosServices> MakeTestServices(std::vector<std::string> environment,
                                              std::vector<std::string> arguments = {});

}  // namespace kestrion::testing
