// Choosing the set for the next run: the number after this one when that set
// has a file, 1 otherwise.
#pragma once

#include "run/rotation/config_file.h"
#include "run/run_state.h"

namespace kestrion {

void AdvanceScreenNumber(RunState& run, ConfigLines& lines);

}  // namespace kestrion
