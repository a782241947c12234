// Real temporary directories and the small file chores the host tests share.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/dos_services.h"

namespace kestrion::testing {

// A fresh directory under the system's temporary directory, removed with all it
// holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The host path of a name inside it ("a/b" for a nested one).
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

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
