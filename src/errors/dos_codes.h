// The codes in which DOS tells a failure: the error codes a service returns
// (and on DOS 3 and later the extended codes), and the critical-error call-out's
// codes. Every layer reads them, so they stand apart from the services.
#pragma once

#include <cstdint>

namespace kestrion {

using DosErrorCode = std::uint16_t;

// The DOS error codes the back ends report most often.
namespace dos_code {
inline constexpr DosErrorCode kInvalidFunction = 0x01;
inline constexpr DosErrorCode kFileNotFound = 0x02;
inline constexpr DosErrorCode kPathNotFound = 0x03;
inline constexpr DosErrorCode kTooManyOpenFiles = 0x04;
inline constexpr DosErrorCode kAccessDenied = 0x05;
inline constexpr DosErrorCode kInvalidHandle = 0x06;
inline constexpr DosErrorCode kInsufficientMemory = 0x08;
inline constexpr DosErrorCode kInvalidEnvironment = 0x0A;
inline constexpr DosErrorCode kInvalidFormat = 0x0B;
inline constexpr DosErrorCode kInvalidDrive = 0x0F;
inline constexpr DosErrorCode kNoMoreFiles = 0x12;
inline constexpr DosErrorCode kWriteProtected = 0x13;
inline constexpr DosErrorCode kDriveNotReady = 0x15;
inline constexpr DosErrorCode kGeneralFailure = 0x1F;
inline constexpr DosErrorCode kSharingViolation = 0x20;
inline constexpr DosErrorCode kLockViolation = 0x21;
inline constexpr DosErrorCode kDiskFull = 0x27;  // DOS 4+: insufficient disk space
inline constexpr DosErrorCode kFileExists = 0x50;
inline constexpr DosErrorCode kFailOnCritical = 0x53;  // DOS 3.3+: the call-out answered "fail"
}  // namespace dos_code

// Critical-error call-out codes.
namespace critical_code {
inline constexpr std::uint8_t kWriteProtected = 0;
inline constexpr std::uint8_t kDriveNotReady = 2;
inline constexpr std::uint8_t kGeneralFailure = 12;
}  // namespace critical_code

struct CriticalError {
  bool ran = false;       // the critical-error call-out ran during the last service
  std::uint8_t code = 0;  // its CriticalErrorCode, 0 to 15
};

}  // namespace kestrion
