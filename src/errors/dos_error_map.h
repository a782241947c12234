// The translation of a DOS service's outcome into an error number.
#pragma once

#include <optional>

#include "errors/raised_error.h"
#include "system/dos_services.h"

namespace kestrion {

// Everything DOS tells about a service that just ran.
struct ServiceOutcome {
  CriticalError critical;
  bool failed = false;
  DosErrorCode code = 0;  // the service's own code on DOS 2, the extended code on DOS 3 and later
  bool extended_codes = true;
};

// Success (nothing), or the error number the outcome stands for.
std::optional<ErrorNumber> MapDosError(const ServiceOutcome& outcome);

// Collects the outcome of the service that returned status: the critical-error
// call-out, and on DOS 3 and later the extended error code.
ServiceOutcome TakeServiceOutcome(DosServices& dos, DosStatus status);

// Raises the number for the service that failed last, with the back end's
// account of the failure.
[[noreturn]] void RaiseServiceFailure(DosServices& dos, ErrorNumber number, ProgramPlace place);

// Raises the mapped error number when the service failed.
void CheckService(DosServices& dos, DosStatus status, ProgramPlace place);

}  // namespace kestrion
