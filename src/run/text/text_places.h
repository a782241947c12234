// The places where the text helpers raise, each shown as the program counter of
// an untrapped error report. Texts built for a caller raise at the caller's place.
#pragma once

#include <array>

#include "errors/raised_error.h"

namespace kestrion::text_place {

inline constexpr ProgramPlace kFindText{128};

// Every place above, for the check that no two places of the program share a number.
inline constexpr std::array kAll = {kFindText};

}  // namespace kestrion::text_place
