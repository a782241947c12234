#include "system/posix/posix_errors.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>

#include "system/posix/posix_attributes.h"
#include "system/posix/posix_dos_services.h"

namespace kestrion {
namespace {

TEST(HostErrorTable, EachHostFailureHasItsDosOutcome) {
  struct Row {
    int host_error;
    MissingEntry missing;
    DosErrorCode code;
    bool critical;
    std::uint8_t critical_code;
  } rows[] = {
      {ENOENT, MissingEntry::kFile, 0x02, false, 0},
      {ENOENT, MissingEntry::kDirectoryOnTheWay, 0x03, false, 0},
      {ENOTDIR, MissingEntry::kFile, 0x03, false, 0},
      {ENAMETOOLONG, MissingEntry::kFile, 0x03, false, 0},
      {ELOOP, MissingEntry::kFile, 0x03, false, 0},
      {EEXIST, MissingEntry::kFile, 0x05, false, 0},
      {ENOSPC, MissingEntry::kFile, 0x27, false, 0},
      {EDQUOT, MissingEntry::kFile, 0x27, false, 0},
      {EBADF, MissingEntry::kFile, 0x05, false, 0},
      {EAGAIN, MissingEntry::kFile, 0x08, false, 0},
      {EACCES, MissingEntry::kFile, 0x05, false, 0},
      {EPERM, MissingEntry::kFile, 0x05, false, 0},
      {EISDIR, MissingEntry::kFile, 0x05, false, 0},
      {EMFILE, MissingEntry::kFile, 0x04, false, 0},
      {ENFILE, MissingEntry::kFile, 0x04, false, 0},
      {ENOMEM, MissingEntry::kFile, 0x08, false, 0},
      {ENOEXEC, MissingEntry::kFile, 0x0B, false, 0},
      {EBUSY, MissingEntry::kFile, 0x20, false, 0},
      {ETXTBSY, MissingEntry::kFile, 0x20, false, 0},
      {EROFS, MissingEntry::kFile, 0x13, true, 0},
      {EIO, MissingEntry::kFile, 0x1F, true, 12},
      {EINVAL, MissingEntry::kFile, 0x1F, true, 12},
      {EPIPE, MissingEntry::kFile, 0x1F, true, 12},
  };
  for (const Row& row : rows) {
    HostFailure failure = MapHostError(row.host_error, row.missing);
    EXPECT_EQ(failure.code, row.code) << "errno " << row.host_error;
    EXPECT_EQ(failure.critical, row.critical) << "errno " << row.host_error;
    if (row.critical) {
      EXPECT_EQ(failure.critical_code, row.critical_code) << row.host_error;
    }
  }
}

TEST(HostErrorTable, OnlyFullDiskFailuresShortenAWrite) {
  EXPECT_TRUE(IsDiskFull(ENOSPC));
  EXPECT_TRUE(IsDiskFull(EDQUOT));
  EXPECT_TRUE(IsDiskFull(EFBIG));
  EXPECT_FALSE(IsDiskFull(EIO));
  EXPECT_FALSE(IsDiskFull(EROFS));
}

TEST(DosAttribValue, HexBitsAtTheStart) {
  struct Case {
    std::string_view value;
    std::uint32_t bits;
  } cases[] = {
      {"0x1", 0x01},       {"0x22", 0x22}, {"0X06", 0x06}, {std::string_view("0x20\0", 5), 0x20},
      {"0x2f junk", 0x2F}, {"0x", 0},      {"22", 0},      {"", 0},
      {"x0x2", 0},         {"0xg1", 0},    {"0x000000001", 0x01}, {"0x1234567891", 0x34567891},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDosAttrib(c.value), c.bits) << c.value;
}

TEST(MemoryLimits, ParagraphsCappedAndUnlimitedIsMost) {
  EXPECT_EQ(ParagraphsWithinLimits(RLIM_INFINITY, RLIM_INFINITY), 0xFFFFu);
  EXPECT_EQ(ParagraphsWithinLimits(160000, RLIM_INFINITY), 10000u);
  EXPECT_EQ(ParagraphsWithinLimits(RLIM_INFINITY, 32000), 2000u);
  EXPECT_EQ(ParagraphsWithinLimits(64000, 32000), 2000u);
  EXPECT_EQ(ParagraphsWithinLimits(1ull << 40, RLIM_INFINITY), 0xFFFFu);
  EXPECT_EQ(ParagraphsWithinLimits(15, RLIM_INFINITY), 0u);
}

}  // namespace
}  // namespace kestrion
