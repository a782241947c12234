// The line a sysop reads on standard error when a run fails: the step, what
// failed in the host's terms, and the error number the console shows.
#pragma once

#include <string>
#include <string_view>

#include "errors/raised_error.h"
#include "system/dos_services.h"

namespace kestrion {

// Whether this build writes diagnostics at all. DOS writes none, so that its
// console stays exact, and the code that would build them does not fit its one
// code segment: there every diagnostic is left out before it is built.
#ifdef KESTRION_NO_DIAGNOSTICS
inline constexpr bool kWritesDiagnostics = false;
#else
inline constexpr bool kWritesDiagnostics = true;
#endif

// A DOS name with the host path it stands for, when that is another.
std::string DescribeName(DosServices& dos, std::string_view dos_name);

// "kestrn: STEP: DETAIL (error N)"; a number held back from earlier and shown in
// place of the failure's own is named as well.
std::string DiagnosticLine(std::string_view step, const RaisedError& error, ErrorNumber shown);

// What a host's diagnostics make of the bytes from 80h up: UTF-8 (a Linux
// terminal or log), or characters of the code page the names were read in
// (Windows' ANSI code page), each byte one character.
enum class HighBytes { kUtf8, kCodePage };

// The line as it is written: every byte that would not show as a character
// (below 20h, 7Fh, and with UTF-8 each byte of a sequence that is not valid
// UTF-8 or that is a C1 control) becomes \xNN, so that no name or line from a
// configuration can put a NUL, a line end or a terminal control into the
// diagnostics. Printable bytes stay as they are, the backslash too.
std::string ShownDiagnostic(std::string_view line, HighBytes high_bytes);

}  // namespace kestrion
