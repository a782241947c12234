#include "errors/dos_error_words.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrion {
namespace {

// Words, never a bare code: nothing empty, nothing that reads "DOS error".
void ExpectWords(const std::string& words, const std::string& of) {
  EXPECT_FALSE(words.empty()) << of;
  EXPECT_EQ(words.find("DOS error"), std::string::npos) << of << ": " << words;
}

TEST(DosErrorWords, EveryCodeHasWords) {
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    ExpectWords(DosErrorWords(static_cast<DosErrorCode>(code)), "code " + std::to_string(code));
  }
  for (unsigned code = 0; code < 16; ++code) {
    ExpectWords(CriticalErrorWords(static_cast<std::uint8_t>(code)),
                "critical code " + std::to_string(code));
  }
}

TEST(DosErrorWords, WhatTheCodesSay) {
  struct Row {
    DosErrorCode code;
    const char* words;
  } rows[] = {
      {0x02, "file not found"},
      {0x03, "path not found"},
      {0x05, "access denied"},
      {0x08, "insufficient memory"},
      {0x0F, "invalid drive"},
      {0x12, "no more files"},
      {0x1F, "general failure of the device"},
      {0x21, "lock violation"},
      {0x27, "insufficient disk space"},
      {0x53, "failed on the critical-error call-out"},
      {0x5A, "a required system component is not installed"},
      // Reserved codes and those beyond the table say so, with the code.
      {0x0E, "a failure DOS gives no meaning (code 0Eh)"},
      {0x2B, "a failure DOS gives no meaning (code 2Bh)"},
      {0x5B, "a failure DOS gives no meaning (code 5Bh)"},
      {0x1234, "a failure DOS gives no meaning (code 1234h)"},
  };
  for (const Row& row : rows) EXPECT_EQ(DosErrorWords(row.code), row.words) << row.code;
}

TEST(DosErrorWords, CriticalCodesSayWhatTheirExtendedCodesSay) {
  EXPECT_EQ(CriticalErrorWords(0), "the disk is write-protected");
  EXPECT_EQ(CriticalErrorWords(2), "the drive is not ready");
  EXPECT_EQ(CriticalErrorWords(12), "general failure of the device");
  for (std::uint8_t code = 0; code < 16; ++code) {
    EXPECT_EQ(CriticalErrorWords(code), DosErrorWords(static_cast<DosErrorCode>(0x13 + code)));
  }
}

}  // namespace
}  // namespace kestrion
