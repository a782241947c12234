// How a failure travels: RaiseError throws a RaisedError, which carries the error
// number and the place that failed to the one catch point of the run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kestrion {

// 1 to 255; the numbers have no message texts.
using ErrorNumber = int;

// The place of an operation that can raise, shown as the program counter of an
// untrapped error report. Each layer that raises names its own places: a
// number of its own for each, never 0 (0 is no place of the program's).
enum class ProgramPlace : std::uint32_t {};

struct RaisedError {
  ErrorNumber number = 0;
  ProgramPlace place{};
  std::string detail;  // what failed, in the host's terms, for the diagnostic; may be empty
};

[[noreturn]] inline void RaiseError(ErrorNumber number, ProgramPlace place,
                                    std::string detail = {}) {
  throw RaisedError{number, place, std::move(detail)};
}

#ifdef KESTRION_NO_DIAGNOSTICS
// A host without a channel for a sysop's diagnostic (DOS, whose console stays
// exact) never builds the account of a failure: its code would not fit the
// program's one code segment.
[[noreturn]] inline void RaiseErrorNumber(ErrorNumber number, ProgramPlace place) {
  throw RaisedError{number, place, {}};
}
// The account stays in the source, unevaluated, so that what it names counts as used.
#define RaiseError(number, place, ...) \
  (__VA_OPT__((void)sizeof(__VA_ARGS__), )::kestrion::RaiseErrorNumber(number, place))
#endif

// The error numbers the program raises by name.
namespace error_number {
inline constexpr ErrorNumber kIllegalCall = 5;
inline constexpr ErrorNumber kOverflow = 6;
inline constexpr ErrorNumber kOutOfMemory = 7;
inline constexpr ErrorNumber kOutOfTextRoom = 14;
inline constexpr ErrorNumber kTextTooLong = 15;
inline constexpr ErrorNumber kChannelNotOpen = 52;
inline constexpr ErrorNumber kFileNotFound = 53;
inline constexpr ErrorNumber kBadFileMode = 54;
inline constexpr ErrorNumber kChannelAlreadyOpen = 55;
inline constexpr ErrorNumber kDeviceIoError = 57;
inline constexpr ErrorNumber kDiskFull = 61;
inline constexpr ErrorNumber kInputPastEnd = 62;
inline constexpr ErrorNumber kBadFileName = 64;
inline constexpr ErrorNumber kLockTimeout = 70;
inline constexpr ErrorNumber kPathAccessError = 75;
inline constexpr ErrorNumber kSerialUnavailable = 244;
}  // namespace error_number

}  // namespace kestrion
