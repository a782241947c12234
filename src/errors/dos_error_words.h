// What each DOS error code and each critical-error code means, in words, for
// the diagnostics: a sysop reads the reason, never a bare number.
#pragma once

#include <cstdint>
#include <string>

#include "errors/dos_codes.h"

namespace kestrion {

// Every code has words: those DOS gives no meaning are called so, with the code.
std::string DosErrorWords(DosErrorCode code);

// The words of a critical-error call-out's code (0 to 15), which are those of
// the extended code 13h + code.
std::string CriticalErrorWords(std::uint8_t code);

}  // namespace kestrion
