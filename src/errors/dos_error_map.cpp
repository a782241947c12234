#include "errors/dos_error_map.h"

#include <array>

namespace kestrion {
namespace {

// Error numbers for DOS error codes 00h to 1Fh.
constexpr std::array<ErrorNumber, 0x20> kDosTable = {
    51, 75, 53, 76, 67, 75, 51, 241,  // 00h-07h
    7,  241, 241, 51, 51, 51, 68, 68,  // 08h-0Fh
    75, 74, 53, 70, 68, 71, 51, 72,    // 10h-17h
    51, 72, 72, 72, 27, 72, 72, 57,    // 18h-1Fh
};

// Error numbers for critical-error codes 0 to 15: code k is DOS code 13h + k.
ErrorNumber CriticalErrorNumber(std::uint8_t code) {
  std::size_t index = 0x13u + (code & 0x0Fu);
  return index < kDosTable.size() ? kDosTable[index] : 51;
}

}  // namespace

std::optional<ErrorNumber> MapDosError(const ServiceOutcome& outcome) {
  if (outcome.critical.ran) return CriticalErrorNumber(outcome.critical.code);
  if (!outcome.failed) return std::nullopt;
  DosErrorCode code = outcome.code;
  if (!outcome.extended_codes) {
    if (code >= 0x13) code = 0x13;
  } else if (code == dos_code::kDiskFull) {
    // No room for a new file is a full disk as much as no room for its bytes.
    return error_number::kDiskFull;
  } else if (code > 0x21) {
    return 75;
  } else if (code >= 0x20) {
    return 70;
  }
  return kDosTable[code];
}

}  // namespace kestrion
