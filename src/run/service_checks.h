// What a run makes of a service it called: the outcome DOS tells, and the
// error number raised when the service failed.
#pragma once

#include "errors/dos_error_map.h"
#include "errors/raised_error.h"
#include "system/dos_services.h"

namespace kestrion {

// What the service's status stands for: the critical-error call-out, the code
// it failed with, on DOS 3 and later the extended one.
ServiceOutcome OutcomeOf(DosServices& dos, const DosStatus& status);

// Raises the number for the service that failed with status, with the back
// end's account of the failure.
[[noreturn]] void RaiseServiceFailure(const DosStatus& status, ErrorNumber number,
                                      ProgramPlace place);

// Raises the mapped error number when the service failed.
void CheckService(DosServices& dos, const DosStatus& status, ProgramPlace place);

}  // namespace kestrion
