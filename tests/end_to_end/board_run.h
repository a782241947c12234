// What the whole runs of the built kestrn share, the same on every host: a
// scratch directory that stands for drive C:, the environment a run gets, and
// the run itself. On POSIX drive C: is the scratch directory (KESTRION_DRIVE_C)
// and COMSPEC names the built kcommand; on Windows the paths of drive C: are
// rewritten into the scratch directory's own, and COMSPEC is the one Windows
// sets (cmd.exe).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/program_runner.h"

namespace kestrion::testing {

// The interpreter the host's runs copy with when nothing else is named.
std::string HostInterpreter();

// Public, so that a case's set-up can reach it.
class BoardRun : public ::testing::Test {
 public:
  std::vector<std::string> Environment() const;
  // The text with its paths on drive C: as this host names them.
  std::string Host(const std::string& text) const;

  ProgramResult Run(const std::vector<std::string>& arguments);
  ProgramResult RunOnConsole(const std::vector<std::string>& arguments);
  std::vector<std::string> Command(const std::vector<std::string>& arguments) const;

  // The configuration file KESTRN.CFG at the top of drive C:, with its paths as
  // this host names them.
  void WriteConfig(const std::string& bytes) { disk.WriteFile("KESTRN.CFG", Host(bytes)); }

  ScratchDirectory disk;
  bool with_comspec = true;
  std::string comspec = HostInterpreter();
  std::vector<std::string> extra_environment;
};

}  // namespace kestrion::testing
