// The line a sysop reads on standard error when a run fails: the step, what
// failed in the host's terms, and the error number the console shows.
#pragma once

#include <string>
#include <string_view>

#include "errors/diagnostics.h"
#include "errors/raised_error.h"
#include "system/dos_services.h"

namespace kestrion {

// A DOS name with the host path it stands for, when that is another.
std::string DescribeName(DosServices& dos, std::string_view dos_name);

// "kestrn: STEP: DETAIL (error N)"; a number held back from earlier and shown in
// place of the failure's own is named as well.
std::string DiagnosticLine(std::string_view step, const RaisedError& error, ErrorNumber shown);

}  // namespace kestrion
