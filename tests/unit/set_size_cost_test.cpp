// What a rotation costs per file of its set: the DOS calls of each file are the
// same whatever the size of the set, so a set of 255 costs 255 times one file.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "run/program.h"
#include "support/simulated_dos.h"

namespace kestrion {
namespace {

std::string Numbered(const char* format, int n) {
  char text[32];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// A rotation of a set of n files over n installed ones: the DOS calls it made,
// by service.
std::map<std::string, std::size_t> CallsOfARotation(int n) {
  SimulatedDos dos;
  dos.InstallCommandInterpreter();
  dos.SetCommandTail(" KESTRN.CFG");
  dos.AddDirectory("C:\\SETS");
  dos.AddDirectory("C:\\NOW");
  for (int i = 0; i < n; ++i) {
    dos.AddFile(Numbered("C:\\SETS\\7.%03d", i), std::string(2000, 's'));
    dos.AddFile(Numbered("C:\\NOW\\S.%03d", i), "old");
  }
  dos.AddFile("C:\\KESTRN.CFG", "C:\\NOW\\S\r\nC:\\SETS\\\r\n7\r\n");
  EXPECT_EQ(RunKestrion(dos), 0) << n;
  EXPECT_EQ(dos.FileBytes(Numbered("C:\\NOW\\S.%03d", n - 1)), std::string(2000, 's'));
  std::map<std::string, std::size_t> calls;
  for (const DosCall& call : dos.Calls()) ++calls[std::string(ServiceName(call.service))];
  return calls;
}

// The calls that a set of n files makes beyond a set of one, per further file:
// "Service count" for each service that has any, and what is left over when
// they are not the same for every file.
std::string CallsPerFurtherFile(int n) {
  std::map<std::string, std::size_t> one = CallsOfARotation(1);
  std::map<std::string, std::size_t> all = CallsOfARotation(n);
  std::size_t further = static_cast<std::size_t>(n - 1);
  std::string per_file;
  for (const auto& [service, count] : all) {
    std::size_t extra = count - one[service];
    if (extra == 0) continue;
    per_file += service + " " + std::to_string(extra / further) +
                (extra % further != 0 ? " and " + std::to_string(extra % further) : "") + "\n";
  }
  return per_file;
}

TEST(SetSizeCost, EachFileCostsTheSameDosCalls) {
  const std::string kPerFile =
      "ClaimTextMemory 4\n"
      "Close 1\n"
      "Execute 1\n"
      "FindNext 2\n"
      "Open 1\n"
      "SetAside 1\n";
  for (int n : {2, 100, 255}) EXPECT_EQ(CallsPerFurtherFile(n), kPerFile) << n;
}

}  // namespace
}  // namespace kestrion
