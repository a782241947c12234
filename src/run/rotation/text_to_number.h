// Reading a number out of a text the way the configuration's third line is
// read, and rounding it into a 16-bit integer.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/raised_error.h"

namespace kestrion {

// An exact decimal value: digits times ten to the power of exponent, at most
// 18 significant digits.
struct DecimalNumber {
  bool negative = false;
  std::uint64_t digits = 0;
  std::int64_t exponent = 0;
};

// Never fails: a text that holds no number gives 0.
DecimalNumber TextToNumber(std::string_view text);

// Rounds half to even; out of range, the variable keeps its value and pending
// becomes 6 unless a number is already held back.
void ToInteger16(const DecimalNumber& number, std::int16_t& variable, ErrorNumber& pending);

}  // namespace kestrion
