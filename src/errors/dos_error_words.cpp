#include "errors/dos_error_words.h"

#include <array>
#include <string_view>

namespace kestrion {
namespace {

// The extended error codes of DOS 3 to 6 (01h to 12h also the codes of DOS 2).
// An empty entry is a code that DOS keeps reserved.
constexpr std::array<std::string_view, 0x5B> kWords = {
    "no error",                                          // 00h
    "invalid function",                                  // 01h
    "file not found",                                    // 02h
    "path not found",                                    // 03h
    "too many open files",                               // 04h
    "access denied",                                     // 05h
    "invalid handle",                                    // 06h
    "memory control blocks destroyed",                   // 07h
    "insufficient memory",                               // 08h
    "invalid memory block address",                      // 09h
    "invalid environment",                               // 0Ah
    "invalid program format",                            // 0Bh
    "invalid access code",                               // 0Ch
    "invalid data",                                      // 0Dh
    "",                                                  // 0Eh
    "invalid drive",                                     // 0Fh
    "the current directory cannot be removed",           // 10h
    "not the same device",                               // 11h
    "no more files",                                     // 12h
    "the disk is write-protected",                       // 13h
    "unknown unit",                                      // 14h
    "the drive is not ready",                            // 15h
    "unknown command to the device",                     // 16h
    "data error (CRC)",                                  // 17h
    "bad request structure length",                      // 18h
    "seek error",                                        // 19h
    "unknown media type",                                // 1Ah
    "sector not found",                                  // 1Bh
    "the printer is out of paper",                       // 1Ch
    "write fault",                                       // 1Dh
    "read fault",                                        // 1Eh
    "general failure of the device",                     // 1Fh
    "sharing violation",                                 // 20h
    "lock violation",                                    // 21h
    "invalid disk change",                               // 22h
    "no FCB available",                                  // 23h
    "sharing buffer overflow",                           // 24h
    "code page mismatch",                                // 25h
    "end of input: the file operation cannot complete",  // 26h
    "insufficient disk space",                           // 27h
    "", "", "", "", "", "", "", "", "", "",             // 28h-31h
    "network request not supported",                     // 32h
    "the remote computer is not listening",              // 33h
    "duplicate name on the network",                     // 34h
    "network name not found",                            // 35h
    "the network is busy",                               // 36h
    "the network device no longer exists",               // 37h
    "NetBIOS command limit exceeded",                    // 38h
    "network adapter hardware error",                    // 39h
    "incorrect response from the network",               // 3Ah
    "unexpected network error",                          // 3Bh
    "incompatible remote adapter",                       // 3Ch
    "the print queue is full",                           // 3Dh
    "no room for the print file",                        // 3Eh
    "the print file was deleted",                        // 3Fh
    "the network name was deleted",                      // 40h
    "network access denied",                             // 41h
    "wrong network device type",                         // 42h
    "network name not found",                            // 43h
    "network name limit exceeded",                       // 44h
    "NetBIOS session limit exceeded",                    // 45h
    "sharing temporarily paused",                        // 46h
    "the network request was not accepted",              // 47h
    "print or disk redirection is paused",               // 48h
    "", "", "", "", "", "", "",                          // 49h-4Fh
    "the file exists",                                   // 50h
    "",                                                  // 51h
    "cannot make the directory entry",                   // 52h
    "failed on the critical-error call-out",             // 53h
    "too many redirections",                             // 54h
    "duplicate redirection",                             // 55h
    "invalid password",                                  // 56h
    "invalid parameter",                                 // 57h
    "network data fault",                                // 58h
    "function not supported by the network",             // 59h
    "a required system component is not installed",     // 5Ah
};

std::string HexCode(DosErrorCode code) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (int shift = code > 0xFF ? 12 : 4; shift >= 0; shift -= 4) hex += kDigits[(code >> shift) & 0xF];
  return hex + "h";
}

}  // namespace

std::string DosErrorWords(DosErrorCode code) {
  if (code < kWords.size() && !kWords[code].empty()) return std::string(kWords[code]);
  return "a failure DOS gives no meaning (code " + HexCode(code) + ")";
}

std::string CriticalErrorWords(std::uint8_t code) {
  return DosErrorWords(static_cast<DosErrorCode>(dos_code::kWriteProtected + (code & 0x0Fu)));
}

}  // namespace kestrion
