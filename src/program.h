// One whole run of the program on the given services, from the command tail to
// the exit code.
#pragma once

#include "run_state.h"
#include "system/dos_services.h"

namespace kestrion {

// "--help" and "--version" are understood on every host; "/?" only where it is
// the usual way to ask for help and can never name a file (DOS and Windows).
ExitCode RunKestrion(DosServices& dos, bool slash_question_shows_usage = false);

}  // namespace kestrion
