#include "run/rotation/text_to_number.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrion {
namespace {

struct Rounded {
  bool in_range;
  int value;
};

Rounded Convert(std::string_view text) {
  std::int16_t variable = 0;
  ErrorNumber pending = 0;
  ToInteger16(TextToNumber(text), variable, pending);
  if (pending != 0) {
    EXPECT_EQ(pending, 6);
    EXPECT_EQ(variable, 0) << "the variable keeps its value";
    return {false, 0};
  }
  return {true, variable};
}

TEST(TextToNumber, DecimalAndRadixForms) {
  const std::string zeros18(18, '0');
  struct Case {
    std::string text;
    Rounded expected;
  } cases[] = {
      {"7", {true, 7}},
      {" 7", {true, 7}},
      {"07", {true, 7}},
      {"7x", {true, 7}},
      {"x7", {true, 0}},
      {"2.5", {true, 2}},
      {"3.5", {true, 4}},
      {"0.5", {true, 0}},
      {"1.5", {true, 2}},
      {"-2.5", {true, -2}},
      {"-0.5", {true, 0}},
      {"-4", {true, -4}},
      {"32767", {true, 32767}},
      {"-32768", {true, -32768}},
      {"40000", {false, 0}},
      {"1E3", {true, 1000}},
      {"1e3", {true, 1000}},
      {"1D3", {true, 1000}},
      {"25e-1", {true, 2}},
      {"1E", {true, 1}},
      {"1E+", {true, 1}},
      {"1E-x", {true, 1}},
      {"", {true, 0}},
      {" ", {true, 0}},
      {"\t\n 12", {true, 12}},
      {"+7", {true, 7}},
      {"+-7", {true, 0}},
      {"--7", {true, 0}},
      {"-", {true, 0}},
      {".", {true, 0}},
      {"E5", {true, 0}},
      {".5", {true, 0}},
      {".51", {true, 1}},
      {"1.2.3", {true, 1}},
      {"1,000", {true, 1}},
      {"1 2", {true, 1}},
      {"&H10", {true, 16}},
      {"&h10", {true, 16}},
      {"&10", {true, 8}},
      {"&O17", {true, 15}},
      {"&q17", {true, 15}},
      {"&B101", {true, 5}},
      {"&HFFFF", {true, -1}},
      {"&H8000", {true, -32768}},
      {"&H10000", {true, 0}},
      {"&H", {true, 0}},
      {"&18", {true, 1}},
      {"&HzZ", {true, 0}},
      {" &H1F", {true, 31}},
      {"-&H10", {true, 0}},
      {"32767.5", {false, 0}},
      {"-32768.5", {true, -32768}},
      {"-32769", {false, 0}},
      {"2.5" + zeros18 + "1", {true, 2}},
      {"2.5000001", {true, 3}},
      {std::string(30, '9'), {false, 0}},
      {"123456789012345678901234567890E-26", {true, 1235}},
      {"0.000000000000000000000000000001E30", {true, 1}},
      {"1E-99999999999999999999", {true, 0}},
      {"1E99999999999999999999", {false, 0}},
      {"0E99999", {true, 0}},
      {"00000000000000000000000000000012", {true, 12}},
      {std::string("\0" "5", 2), {true, 0}},
      {"\xB2" "5", {true, 0}},
  };
  for (const Case& c : cases) {
    Rounded got = Convert(c.text);
    EXPECT_EQ(got.in_range, c.expected.in_range) << "text: " << c.text;
    EXPECT_EQ(got.value, c.expected.value) << "text: " << c.text;
  }
}

TEST(ToInteger16, PendingNumberIsKeptAndVariableUnchanged) {
  std::int16_t variable = 123;
  ErrorNumber pending = 0;
  ToInteger16(TextToNumber("40000"), variable, pending);
  EXPECT_EQ(variable, 123);
  EXPECT_EQ(pending, 6);
  pending = 9;
  ToInteger16(TextToNumber("99999"), variable, pending);
  EXPECT_EQ(pending, 9) << "a number already held back stays";
}

}  // namespace
}  // namespace kestrion
