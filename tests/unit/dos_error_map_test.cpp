#include "errors/dos_error_map.h"

#include <gtest/gtest.h>

namespace kestrion {
namespace {

std::optional<ErrorNumber> Dos3(DosErrorCode code) {
  return MapDosError({CriticalError{}, true, code, true});
}
std::optional<ErrorNumber> Dos2(DosErrorCode code) {
  return MapDosError({CriticalError{}, true, code, false});
}

TEST(MapDosError, EveryRowOfTheDosTable) {
  const ErrorNumber expected[0x20] = {51, 75, 53, 76, 67, 75, 51, 241, 7,  241, 241,
                                      51, 51, 51, 68, 68, 75, 74, 53,  70, 68,  71,
                                      51, 72, 51, 72, 72, 72, 27, 72,  72, 57};
  for (DosErrorCode code = 0; code < 0x20; ++code) {
    EXPECT_EQ(Dos3(code), expected[code]) << "DOS 3 code " << code;
    EXPECT_EQ(Dos2(code), code >= 0x13 ? 70 : expected[code]) << "DOS 2 code " << code;
  }
}

TEST(MapDosError, ExtendedCodesBeyondTheTable) {
  EXPECT_EQ(Dos3(0x20), 70);
  EXPECT_EQ(Dos3(0x21), 70);
  EXPECT_EQ(Dos3(0x22), 75);
  EXPECT_EQ(Dos3(0x26), 75);
  EXPECT_EQ(Dos3(0x27), 61) << "no room for a new file is a full disk";
  EXPECT_EQ(Dos3(0x28), 75);
  EXPECT_EQ(Dos3(0x53), 75);
  EXPECT_EQ(Dos3(0xFFFF), 75);
  EXPECT_EQ(Dos2(0x20), 70);
  EXPECT_EQ(Dos2(0x27), 70);
  EXPECT_EQ(Dos2(0xFFFF), 70);
}

TEST(MapDosError, EveryRowOfTheCriticalTable) {
  const ErrorNumber expected[16] = {70, 68, 71, 51, 72, 51, 72, 72, 72, 27, 72, 72, 57, 51, 51, 51};
  for (std::uint8_t code = 0; code < 16; ++code) {
    for (bool failed : {true, false}) {
      for (bool extended : {true, false}) {
        ServiceOutcome outcome{CriticalError{true, code}, failed, 0x53, extended};
        EXPECT_EQ(MapDosError(outcome), expected[code]) << "critical code " << int(code);
      }
    }
  }
}

TEST(MapDosError, SuccessIsNoError) {
  EXPECT_EQ(MapDosError(ServiceOutcome{}), std::nullopt);
}

}  // namespace
}  // namespace kestrion
