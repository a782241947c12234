// One whole run of the program on the given services, from the command tail to
// the exit code.
#pragma once

#include "run_state.h"
#include "system/dos_services.h"

namespace kestrion {

ExitCode RunKestrion(DosServices& dos);

}  // namespace kestrion
