// Reading a number from any text and rounding it into 16 bits, checked against a
// slow exact reference that does its arithmetic on decimal digit strings.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "run/rotation/text_to_number.h"

namespace {

// --- Decimal digit strings: no leading zeros, "0" for zero.

std::string Normalised(std::string digits) {
  std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// a < b for normalised digit strings.
bool Less(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string PlusOne(std::string digits) {
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) return "1" + digits;
  ++digits[i - 1];
  return digits;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The result of the conversion: a value in range, or none when out of range.
struct Rounded {
  bool in_range = false;
  std::int16_t value = 0;
};

// Rounds (-1)^negative * digits * 10^exponent half to even and checks the range.
// The exponent is the exact one when its text had at most 9 digits; beyond that
// it only says "huge" or "tiny".
Rounded RoundExactly(bool negative, const std::string& digits, long long exponent) {
  std::string magnitude;
  if (digits == "0") {
    magnitude = "0";
  } else if (exponent >= 0) {
    if (exponent > 10) return {};  // at least 10^10
    magnitude = digits + std::string(static_cast<std::size_t>(exponent), '0');
  } else {
    long long places = -exponent;
    if (places > static_cast<long long>(digits.size()) + 1) {
      magnitude = "0";  // below a tenth
    } else {
      std::string padded = std::string(static_cast<std::size_t>(places) + 1, '0') + digits;
      std::string whole = Normalised(padded.substr(0, padded.size() - places));
      std::string fraction = padded.substr(padded.size() - places);
      std::string half = "5" + std::string(fraction.size() - 1, '0');
      bool above = Less(Normalised(half), Normalised(fraction));
      bool exactly_half = fraction == half;
      bool whole_is_odd = (whole.back() - '0') % 2 == 1;
      magnitude = above || (exactly_half && whole_is_odd) ? PlusOne(whole) : whole;
    }
  }
  magnitude = Normalised(magnitude);
  if (Less(negative ? "32768" : "32767", magnitude)) return {};
  int value = std::stoi(magnitude);
  return {true, static_cast<std::int16_t>(negative ? -value : value)};
}

Rounded RadixReference(std::string_view text) {
  int base = 8;
  std::size_t i = 0;
  if (!text.empty()) {
    char c = text[0];
    if (c == 'H' || c == 'h') {
      base = 16;
      i = 1;
    } else if (c == 'O' || c == 'o' || c == 'Q' || c == 'q') {
      i = 1;
    } else if (c == 'B' || c == 'b') {
      base = 2;
      i = 1;
    }
  }
  std::string value = "0";  // decimal digits, grown digit by digit
  bool any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = IsDigit(c) ? c - '0' : (c >= 'A' && c <= 'Z') ? c - 'A' + 10
                                   : (c >= 'a' && c <= 'z')   ? c - 'a' + 10
                                                              : 99;
    if (digit >= base) break;
    any = true;
    if (value.size() > 6) continue;  // already beyond 65535
    value = Normalised(std::to_string(std::stoll(value) * base + digit));
  }
  if (!any || Less("65535", value)) value = "0";
  long bits = std::stol(value);
  return {true, static_cast<std::int16_t>(bits >= 32768 ? bits - 65536 : bits)};
}

Rounded Reference(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i < text.size() && text[i] == '&') return RadixReference(text.substr(i + 1));

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string all_digits;
  std::size_t before_point = std::string::npos;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && before_point == std::string::npos) {
      before_point = all_digits.size();
    } else if (IsDigit(text[i])) {
      all_digits += text[i];
    } else {
      break;
    }
  }
  if (before_point == std::string::npos) before_point = all_digits.size();
  long long exponent = 0;
  bool huge_exponent = false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    std::string exponent_digits;
    for (; i < text.size() && IsDigit(text[i]); ++i) exponent_digits += text[i];
    exponent_digits = Normalised(exponent_digits);
    huge_exponent = exponent_digits.size() > 9;
    exponent = huge_exponent ? 0 : std::stoll(exponent_digits);
    if (exponent_negative) exponent = -exponent;
    if (huge_exponent) exponent = exponent_negative ? -1'000'000'000'000LL : 1'000'000'000'000LL;
  }
  // Only the first 18 significant digits count; the rest are dropped unrounded.
  std::size_t first = all_digits.find_first_not_of('0');
  if (first == std::string::npos) return {true, 0};
  std::size_t kept_end = std::min(all_digits.size(), first + 18);
  std::string kept = all_digits.substr(first, kept_end - first);
  long long scale = static_cast<long long>(before_point) - static_cast<long long>(kept_end);
  return RoundExactly(negative, Normalised(kept), scale + exponent);
}

[[noreturn]] void Mismatch(std::string_view text, const char* what, int got, int expected) {
  std::fprintf(stderr, "number mismatch for \"%.*s\": %s, got %d, expected %d\n",
               static_cast<int>(text.size()), text.data(), what, got, expected);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrion;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  DecimalNumber number = TextToNumber(text);
  if (number.digits >= 1'000'000'000'000'000'000ULL) Mismatch(text, "more than 18 digits", 0, 0);
  Rounded expected = Reference(text);
  // A variable that already holds a value, with no number held back and with one.
  for (ErrorNumber held_back : {0, 53}) {
    std::int16_t variable = 12345;
    ErrorNumber pending = held_back;
    ToInteger16(number, variable, pending);
    if (expected.in_range) {
      if (variable != expected.value) Mismatch(text, "value", variable, expected.value);
      if (pending != held_back) Mismatch(text, "pending set for a number in range", pending, 0);
    } else {
      if (variable != 12345) Mismatch(text, "out of range changed the variable", variable, 12345);
      int expected_pending = held_back == 0 ? 6 : held_back;
      if (pending != expected_pending) Mismatch(text, "pending", pending, expected_pending);
    }
  }
  return 0;
}
