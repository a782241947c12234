// The normalisation of the configuration lines, apart from a whole run.
#include <gtest/gtest.h>

#include <string>

#include "run/rotation/config_file.h"
#include "support/simulated_dos.h"

namespace kestrion {
namespace {

TEST(ConfigLines, NormalisationGivesADirectoryAndANumber) {
  struct Case {
    std::string directory, number;
    std::string normal_directory, normal_number;
  } cases[] = {
      {"", "", "\\", "1"},
      {"C:\\S", "2", "C:\\S\\", "2"},
      {"C:\\S\\", " ", "C:\\S\\", " "},
      {"C:/S/", "07", "C:/S/\\", "07"},
      {"S ", "x", "S \\", "x"},
  };
  for (const Case& c : cases) {
    SimulatedDos dos;
    RunState run(dos);
    ConfigLines lines{"T", c.directory, c.number};
    NormaliseConfigLines(run, lines);
    EXPECT_EQ(lines.target_base, "T");
    EXPECT_EQ(lines.screen_directory, c.normal_directory) << c.directory;
    EXPECT_EQ(lines.screen_number, c.normal_number) << c.number;
  }
}

}  // namespace
}  // namespace kestrion
