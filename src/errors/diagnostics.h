// What every diagnostic line on standard error shares: whether this build
// writes any, and how its bytes are shown.
#pragma once

#include <string>
#include <string_view>

namespace kestrion {

// Whether this build writes diagnostics at all. DOS writes none, so that its
// console stays exact, and the code that would build them does not fit its one
// code segment: there every diagnostic is left out before it is built.
#ifdef KESTRION_NO_DIAGNOSTICS
inline constexpr bool kWritesDiagnostics = false;
#else
inline constexpr bool kWritesDiagnostics = true;
#endif

// What a host's diagnostics make of the bytes from 80h up: UTF-8 (the names
// of Linux and Windows alike), or characters of a code page that names are
// read in, each byte one character.
enum class HighBytes { kUtf8, kCodePage };

// The line as it is written: every byte that would not show as a character
// (below 20h, 7Fh, and with UTF-8 each byte of a sequence that is not valid
// UTF-8 or that is a C1 control) becomes \xNN, so that no name or line from a
// configuration can put a NUL, a line end or a terminal control into the
// diagnostics. Printable bytes stay as they are, the backslash too.
std::string ShownDiagnostic(std::string_view line, HighBytes high_bytes);

}  // namespace kestrion
