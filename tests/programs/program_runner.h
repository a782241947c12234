// Runs a built program as a child process on real directories and collects
// everything it leaves: standard output, standard error and the exit code.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrion::testing {

struct ProgramResult {
  std::string out;
  std::string err;
  std::string console;  // what reached the terminal or console, when the program had one
  int exit_code = -1;
};

// Runs argv[0] with the arguments, exactly the given environment, in the given
// directory, with no controlling terminal (on Windows: no console) and standard
// input from the null device. On Windows the command line is argv[0] in double
// quotes followed by each argument after one blank, as it stands: a program
// there reads its raw command line, as kestrn does.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment, const std::string& directory);

// The same with a terminal of its own (on Windows: a pseudo console), whose
// bytes end up in the result's console; standard output and standard error stay
// pipes apart from it.
ProgramResult RunProgramOnConsole(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& environment,
                                  const std::string& directory);

// The text that a terminal shows for its bytes, without its control sequences
// and line ends.
std::string VisibleText(const std::string& console_bytes);

// A fresh temporary directory, removed with everything in it at the end.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  void MakeDirectory(const std::string& relative) const;
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  // The file's bytes, or nothing when it does not exist.
  std::optional<std::string> ReadFile(const std::string& relative) const;
  // Whether anything (a link too, whatever it leads to) stands at the path.
  bool Exists(const std::string& relative) const;
  // The names in a directory, sorted, without . and ..
  std::vector<std::string> List(const std::string& relative = ".") const;
  // The same in the order the directory itself gives them.
  std::vector<std::string> DirectoryOrder(const std::string& relative = ".") const;
  // Everything below the directory as "relative/path=bytes", sorted.
  std::map<std::string, std::string> Snapshot() const;
  // DOS attribute bits: as user.DOSATTRIB on POSIX, by SetFileAttributes on Windows.
  void SetDosAttributes(const std::string& relative, unsigned attributes) const;
  void MakeReadOnly(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace kestrion::testing
