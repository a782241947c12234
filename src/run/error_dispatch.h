// What happens to a raised error: the active phase's handler prints its message
// and ends the run, or an error no phase takes is reported on the display.
#pragma once

#include "errors/failed_allocation.h"
#include "errors/raised_error.h"
#include "run/run_state.h"

namespace kestrion {

// Handles a raised error and ends the run; gives the exit code.
ExitCode DispatchError(RunState& run, RaisedError error);

#if KESTRION_FAILED_ALLOCATIONS_THROW
// Called only while an exception is being handled: a failed allocation as the
// error 7 to dispatch, with the run's memory reserve given back for the
// handler; anything else is thrown on.
RaisedError FailedAllocation(RunState& run);
#endif

}  // namespace kestrion
