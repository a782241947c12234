// The places where the rotation's steps raise, each shown as the program counter
// of an untrapped error report.
#pragma once

#include <array>

#include "errors/raised_error.h"

namespace kestrion::rotation_place {

inline constexpr ProgramPlace kNormaliseConfigLines{704};
inline constexpr ProgramPlace kListScreenSet{800};
inline constexpr ProgramPlace kFindFirstName{808};
inline constexpr ProgramPlace kFindNextName{816};
inline constexpr ProgramPlace kSetAsideInstalledScreen{832};
inline constexpr ProgramPlace kPlanInstallation{840};
inline constexpr ProgramPlace kSetAsideMatchingFiles{848};
inline constexpr ProgramPlace kCopyScreenSet{864};
inline constexpr ProgramPlace kCheckCopy{872};
inline constexpr ProgramPlace kRunCommand{880};
inline constexpr ProgramPlace kAdvanceScreenNumber{960};

// Every place above, for the check that no two places of the program share a number.
inline constexpr std::array kAll = {
    kNormaliseConfigLines, kListScreenSet, kFindFirstName, kFindNextName,
    kSetAsideInstalledScreen, kPlanInstallation, kSetAsideMatchingFiles, kCopyScreenSet,
    kCheckCopy, kRunCommand, kAdvanceScreenNumber};

}  // namespace kestrion::rotation_place
