// The places where the program itself raises, each shown as the program counter
// of an untrapped error report.
#pragma once

#include <array>

#include "errors/raised_error.h"

namespace kestrion::program_place {

// An allocation anywhere in the run, told where the run catches.
inline constexpr ProgramPlace kAllocateMemory{104};
inline constexpr ProgramPlace kBuildText{112};
inline constexpr ProgramPlace kCopyInstalledNumber{120};
inline constexpr ProgramPlace kShowCheckPlan{136};

// Every place above, for the check that no two places of the program share a number.
inline constexpr std::array kAll = {kAllocateMemory, kBuildText, kCopyInstalledNumber,
                                    kShowCheckPlan};

}  // namespace kestrion::program_place
