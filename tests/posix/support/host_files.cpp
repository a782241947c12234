#include "support/host_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "system/posix/posix_dos_services.h"

namespace kestrion::testing {

void WriteHostFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HostEntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

void MakeHostDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + path);
}

void SetDosAttrib(const std::string& path, std::string_view value) {
  if (setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) != 0) {
    throw std::runtime_error("cannot set user.DOSATTRIB on " + path);
  }
}

std::vector<std::string> HostDirectoryOrder(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (!dir) throw std::runtime_error("cannot list " + path);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

std::unique_ptr<DosServices> MakeTestServices(std::vector<std::string> environment,
                                              std::vector<std::string> arguments) {
  PosixHostSetup setup;
  setup.environment = std::move(environment);
  setup.arguments = std::move(arguments);
  setup.terminal_path = "/nonexistent/terminal";
  return MakePosixDosServices(std::move(setup));
}

}  // namespace kestrion::testing
