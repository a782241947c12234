// The places where the text channels raise, each shown as the program counter of
// an untrapped error report.
#pragma once

#include <array>

#include "errors/raised_error.h"

namespace kestrion::channel_place {

inline constexpr ProgramPlace kOpenChannel{400};
inline constexpr ProgramPlace kOpenChannelDevice{416};
inline constexpr ProgramPlace kOpenChannelFile{432};
inline constexpr ProgramPlace kOpenChannelFirstRead{448};
inline constexpr ProgramPlace kOpenChannelCut{464};
inline constexpr ProgramPlace kAtEndOfData{512};
inline constexpr ProgramPlace kReadBlock{528};
inline constexpr ProgramPlace kReadLine{544};
inline constexpr ProgramPlace kLockChannelFile{560};
inline constexpr ProgramPlace kLockChannelName{568};
inline constexpr ProgramPlace kWriteText{600};
inline constexpr ProgramPlace kWriteLineEnd{616};
inline constexpr ProgramPlace kCloseChannel{640};

// Places of calls that raise at one of the places above, where calls of
// different purposes raise at one place, and of calls whose outcome is not
// looked at. The record of a file channel, for reading and for writing:
inline constexpr ProgramPlace kClaimInputFileRecord{424};
inline constexpr ProgramPlace kClaimOutputFileRecord{440};
// The open of a file channel for writing, and the file created when it finds none.
inline constexpr ProgramPlace kOpenFileForOutput{456};
inline constexpr ProgramPlace kCreateChannelFile{472};
// Whether the handle of a channel for reading, for writing, or at the end of
// its input, is a device.
inline constexpr ProgramPlace kInputDeviceInformation{480};
inline constexpr ProgramPlace kOutputDeviceInformation{488};
inline constexpr ProgramPlace kEndOfDeviceInput{520};
inline constexpr ProgramPlace kSetRawMode{496};
// A handle given back after an open that failed or only showed the file writable.
inline constexpr ProgramPlace kCloseQuietly{656};

// Every place above, for the check that no two places of the program share a number.
inline constexpr std::array kAll = {
    kOpenChannel, kOpenChannelDevice, kOpenChannelFile, kOpenChannelFirstRead,
    kOpenChannelCut, kAtEndOfData, kReadBlock, kReadLine, kLockChannelFile, kLockChannelName,
    kWriteText, kWriteLineEnd, kCloseChannel, kClaimInputFileRecord, kClaimOutputFileRecord,
    kOpenFileForOutput, kCreateChannelFile, kInputDeviceInformation, kOutputDeviceInformation,
    kEndOfDeviceInput, kSetRawMode, kCloseQuietly};

}  // namespace kestrion::channel_place
