// What a check shows in place of a run's steps: the plan that the run would
// carry out, from the same listing and checks.
#pragma once

#include <string_view>

#include "run/program.h"
#include "run/rotation/config_file.h"
#include "run/rotation/screen_set.h"
#include "run/run_state.h"

namespace kestrion {

// The set to install (as the number line gave it) and its directory, each
// installed file to delete, the interpreter and each copy command, and the
// number the rewrite would write (lines as the choice of the next set left
// them).
void ShowCheckPlan(RunState& run, const HostConventions& conventions,
                   std::string_view installed_number, const ConfigLines& lines,
                   const InstallationPlan& plan);

}  // namespace kestrion
