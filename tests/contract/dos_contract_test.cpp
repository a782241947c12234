// Runs the table of service cases against the back end of the test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "contract/dos_contract.h"

namespace kestrion::contract {

Entry File(std::string path, std::string bytes, std::uint8_t attributes) {
  return {std::move(path), EntryKind::kFile, std::move(bytes), attributes};
}
Entry Directory(std::string path) { return {std::move(path), EntryKind::kDirectory, "", 0}; }
Entry Program(std::string path) { return {std::move(path), EntryKind::kProgram, "", 0}; }
Entry Link(std::string path, std::string target) {
  return {std::move(path), EntryKind::kLink, std::move(target), 0};
}
Entry Fifo(std::string path) { return {std::move(path), EntryKind::kFifo, "", 0}; }

std::string Describe(const Entry& entry) {
  static const char* const kinds[] = {"file", "directory", "program", "link", "FIFO"};
  std::string text = entry.path + " (" + kinds[static_cast<int>(entry.kind)];
  if (entry.attributes != 0) {
    char bits[8];
    std::snprintf(bits, sizeof bits, " %02Xh", entry.attributes);
    text += bits;
  }
  text += ")";
  if (entry.kind == EntryKind::kFile || entry.kind == EntryKind::kLink) {
    text += " \"" + entry.bytes + "\"";
  }
  return text;
}

std::string Describe(const Disk& disk) {
  std::string text;
  for (const Entry& entry : disk) text += "\n  " + Describe(entry);
  return disk.empty() ? "(empty)" : text;
}

std::string Describe(const Result& result) {
  std::string text = "failed: no";
  if (result.failed) {
    char code[32];
    std::snprintf(code, sizeof code, "failed: %02Xh", result.code);
    text = code;
  }
  for (const std::string& value : result.values) text += " | " + value;
  return text;
}

void PrintTo(const ServiceCase& service_case, std::ostream* out) { *out << service_case.name; }

namespace {

Disk Sorted(Disk disk) {
  std::sort(disk.begin(), disk.end(),
            [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return disk;
}

// A program is read back as a file with the host's own bytes.
bool Matches(const Entry& expected, const Entry& actual) {
  if (expected.kind == EntryKind::kProgram) {
    return actual.path == expected.path && actual.kind == EntryKind::kFile &&
           actual.attributes == expected.attributes;
  }
  return expected == actual;
}

bool Matches(const Disk& expected, const Disk& actual) {
  return expected.size() == actual.size() &&
         std::equal(expected.begin(), expected.end(), actual.begin(),
                    [](const Entry& a, const Entry& b) { return Matches(a, b); });
}

class DosContract : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(DosContract, AnswersAsDosDoes) {
  const ServiceCase& service_case = GetParam();
  std::unique_ptr<ContractHost> host = MakeContractHost();
  if (std::string why = host->Diverges(service_case.name); !why.empty()) {
    GTEST_SKIP() << "known to differ: " << why;
  }
  for (const Entry& entry : service_case.before) {
    if (std::string why = host->CannotMake(entry.kind); !why.empty()) GTEST_SKIP() << why;
  }
  for (const Entry& entry : service_case.before) host->Make(entry);
  const Disk before = Sorted(service_case.before);
  const Disk made = Sorted(host->Read());
  ASSERT_TRUE(Matches(before, made))
      << "the disk made:" << Describe(made) << "\nexpected:" << Describe(before);

  Result result = service_case.call(*host);
  EXPECT_EQ(Describe(result), Describe(service_case.expected));
  if (service_case.expected.failed) {
    EXPECT_EQ(host->Dos().GetExtendedError(), service_case.expected.code)
        << "the extended code of the failure";
  }
  EXPECT_FALSE(host->Dos().TakeCriticalError().ran);

  const Disk after = service_case.after ? Sorted(*service_case.after) : before;
  Disk actual = Sorted(host->Read());
  EXPECT_TRUE(Matches(after, actual))
      << "the disk afterwards:" << Describe(actual) << "\nexpected:" << Describe(after);
}

// Named for the back end (KESTRION_CONTRACT_HOST, set by each test program's
// build), so that the same case of two programs has two names.
#define KESTRION_CONTRACT_CASES(host)                                                 \
  INSTANTIATE_TEST_SUITE_P(host, DosContract, ::testing::ValuesIn(ServiceCases()), \
                           [](const ::testing::TestParamInfo<ServiceCase>& info) {  \
                             return info.param.name;                                \
                           })
KESTRION_CONTRACT_CASES(KESTRION_CONTRACT_HOST);

}  // namespace
}  // namespace kestrion::contract
