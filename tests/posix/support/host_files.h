// The small file chores the host tests share, on scratch directories.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "programs/program_runner.h"
#include "system/dos_services.h"

namespace kestrion::testing {

// The tests' one scratch directory: fresh, and removed with all it holds.
using TempDir = ScratchDirectory;

void WriteHostFile(const std::string& path, std::string_view bytes);
std::string ReadHostFile(const std::string& path);
bool HostEntryExists(const std::string& path);
void MakeHostDirectory(const std::string& path);
void SetDosAttrib(const std::string& path, std::string_view value);
// The names in a host directory in the order readdir gives them, without . and ..
std::vector<std::string> HostDirectoryOrder(const std::string& path);

// A back end with the given environment and arguments; its console output and
// error output go nowhere that the test runner prints, and it has no terminal.
std::unique_ptr<DosServices> MakeTestServices(std::vector<std::string> environment,
                                              std::vector<std::string> arguments = {});

}  // namespace kestrion::testing
