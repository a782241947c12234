// The places where the rotation's steps raise, each shown as the program counter
// of an untrapped error report.
#pragma once

#include <array>

#include "errors/raised_error.h"

namespace kestrion::rotation_place {

inline constexpr ProgramPlace kRestoreConfigFile{696};
inline constexpr ProgramPlace kNormaliseConfigLines{704};
// A configuration whose text the host does not read, as read and as rewritten.
inline constexpr ProgramPlace kReadConfigText{712};
inline constexpr ProgramPlace kWriteConfigText{720};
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

// Places of calls that raise at one of the places above, where calls of
// different purposes raise at one place, and of calls whose outcome is not
// looked at. The source list's own record:
inline constexpr ProgramPlace kClaimSourceList{824};
// The listings: of the set's members, of the installed files, of every set's
// files, and of the next set, to tell whether it has any.
inline constexpr ProgramPlace kListSetMembers{888};
inline constexpr ProgramPlace kListInstalledFiles{896};
inline constexpr ProgramPlace kListEverySet{904};
inline constexpr ProgramPlace kTestNextSet{968};
// A deletion's own search past the name it set aside.
inline constexpr ProgramPlace kContinueSetAsideSearch{856};
// The open that tells whether a copy's target is free before anything changes,
// whether what it opened is a device, and the open that finds the copy made.
inline constexpr ProgramPlace kProbeTarget{912};
inline constexpr ProgramPlace kProbeDeviceInformation{920};
inline constexpr ProgramPlace kOpenCopyTarget{928};
// Removing the set-aside screen, putting it back, and deleting a copy on the
// way out of a failure.
inline constexpr ProgramPlace kRemoveSetAside{936};
inline constexpr ProgramPlace kPutBackSetAside{944};
inline constexpr ProgramPlace kDeleteCopyQuietly{952};

// Every place above, for the check that no two places of the program share a number.
inline constexpr std::array kAll = {
    kRestoreConfigFile, kNormaliseConfigLines, kReadConfigText, kWriteConfigText, kListScreenSet,
    kFindFirstName, kFindNextName,
    kSetAsideInstalledScreen, kPlanInstallation, kSetAsideMatchingFiles, kCopyScreenSet,
    kCheckCopy, kRunCommand, kAdvanceScreenNumber, kClaimSourceList, kListSetMembers,
    kListInstalledFiles, kListEverySet, kTestNextSet, kContinueSetAsideSearch, kProbeTarget,
    kProbeDeviceInformation, kOpenCopyTarget, kRemoveSetAside, kPutBackSetAside,
    kDeleteCopyQuietly};

}  // namespace kestrion::rotation_place
