// The translation of a DOS service's outcome into an error number.
#pragma once

#include <optional>

#include "errors/dos_codes.h"
#include "errors/raised_error.h"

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

}  // namespace kestrion
