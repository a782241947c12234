// What a run makes of a service it called: the outcome DOS tells, and the
// error number raised when the service failed.
#pragma once

#include "errors/dos_error_map.h"
#include "errors/raised_error.h"
#include "system/dos_services.h"

namespace kestrion {

// Collects the outcome of the service that returned status: the critical-error
// call-out, and on DOS 3 and later the extended error code.
ServiceOutcome TakeServiceOutcome(DosServices& dos, DosStatus status);

// Raises the number for the service that failed last, with the back end's
// account of the failure.
[[noreturn]] void RaiseServiceFailure(DosServices& dos, ErrorNumber number, ProgramPlace place);

// Raises the mapped error number when the service failed.
void CheckService(DosServices& dos, DosStatus status, ProgramPlace place);

}  // namespace kestrion
