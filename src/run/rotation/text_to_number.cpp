#include "run/rotation/text_to_number.h"

#include <optional>

namespace kestrion {
namespace {

constexpr int kSignificantDigits = 18;
// Beyond this an exponent can only say "far too large" or "far below one".
constexpr std::int64_t kExponentBound = 1'000'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<int> RadixDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return std::nullopt;
}

// The text after "&": H, O or Q, B select the base; any other byte is an octal digit.
DecimalNumber RadixNumber(std::string_view text) {
  unsigned base = 8;
  std::size_t i = 0;
  if (!text.empty()) {
    switch (text[0]) {
      case 'H': case 'h': base = 16; i = 1; break;
      case 'O': case 'o': case 'Q': case 'q': base = 8; i = 1; break;
      case 'B': case 'b': base = 2; i = 1; break;
      default: break;
    }
  }
  std::uint32_t value = 0;
  bool any_digit = false;
  bool too_large = false;
  for (; i < text.size(); ++i) {
    std::optional<int> digit = RadixDigit(text[i]);
    if (!digit || static_cast<unsigned>(*digit) >= base) break;
    any_digit = true;
    if (!too_large) {
      value = value * base + static_cast<unsigned>(*digit);
      too_large = value > 0xFFFF;
    }
  }
  if (!any_digit || too_large) value = 0;
  auto as_signed = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  DecimalNumber number;
  number.negative = as_signed < 0;
  number.digits = static_cast<std::uint64_t>(as_signed < 0 ? -static_cast<int>(as_signed) : as_signed);
  return number;
}

std::uint64_t PowerOfTen(int power) {
  std::uint64_t result = 1;
  while (power-- > 0) result *= 10;
  return result;
}

}  // namespace

DecimalNumber TextToNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i < text.size() && text[i] == '&') return RadixNumber(text.substr(i + 1));

  DecimalNumber number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    number.negative = text[i] == '-';
    ++i;
  }
  bool any_digit = false;
  bool point = false;
  int significant = 0;
  std::int64_t scale = 0;  // where the decimal point puts the kept digits
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      if (point) break;
      point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    any_digit = true;
    int digit = c - '0';
    if (significant == 0 && digit == 0) {
      if (point) --scale;  // a leading zero after the point only moves it
      continue;
    }
    if (significant < kSignificantDigits) {
      number.digits = number.digits * 10 + static_cast<std::uint64_t>(digit);
      ++significant;
      if (point) --scale;
    } else if (!point) {
      ++scale;  // dropped, but it still counts for the magnitude
    }
  }

  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      if (exponent < kExponentBound) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (!any_digit || number.digits == 0) return DecimalNumber{};
  number.exponent = scale + exponent;
  return number;
}

void ToInteger16(const DecimalNumber& number, std::int16_t& variable, ErrorNumber& pending) {
  // The magnitude, rounded half to even; nothing when it is surely out of range.
  std::optional<std::uint64_t> magnitude;
  if (number.digits == 0) {
    magnitude = 0;
  } else if (number.exponent >= 0) {
    if (number.exponent <= 5 && number.digits <= 32768) {
      magnitude = number.digits * PowerOfTen(static_cast<int>(number.exponent));
    }
  } else if (number.exponent < -kSignificantDigits) {
    magnitude = 0;  // below one tenth
  } else {
    std::uint64_t divisor = PowerOfTen(static_cast<int>(-number.exponent));
    std::uint64_t quotient = number.digits / divisor;
    std::uint64_t remainder = number.digits % divisor;
    if (remainder * 2 > divisor || (remainder * 2 == divisor && quotient % 2 == 1)) ++quotient;
    magnitude = quotient;
  }
  bool in_range = magnitude && (number.negative ? *magnitude <= 32768 : *magnitude <= 32767);
  if (!in_range) {
    if (pending == 0) pending = error_number::kOverflow;
    return;
  }
  auto value = static_cast<std::int32_t>(*magnitude);
  variable = static_cast<std::int16_t>(number.negative ? -value : value);
}

}  // namespace kestrion
