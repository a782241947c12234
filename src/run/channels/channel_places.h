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
inline constexpr ProgramPlace kWriteText{600};
inline constexpr ProgramPlace kWriteLineEnd{616};
inline constexpr ProgramPlace kCloseChannel{640};

// Every place above, for the check that no two places of the program share a number.
inline constexpr std::array kAll = {
    kOpenChannel, kOpenChannelDevice, kOpenChannelFile, kOpenChannelFirstRead,
    kOpenChannelCut, kAtEndOfData, kReadBlock, kReadLine, kLockChannelFile, kWriteText,
    kWriteLineEnd, kCloseChannel};

}  // namespace kestrion::channel_place
