// The command line kcommand understands: "/C copy SOURCE TARGET", optionally
// with its output redirected by "> NAME" anywhere on the line. Words are
// separated by blanks; double quotes let a word hold blanks (and ">").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrion::kcommand {

struct CommandLine {
  // The file or device that receives the output, when the line redirects it and
  // the redirection itself could be read.
  std::optional<std::string> output;
  // Why the line is refused; empty for a copy kcommand can do.
  std::string error;
  std::string source;
  std::string target;
  // Every file name the copy names, also on a line refused for its number of
  // names: output to any of them is refused, whatever else is wrong.
  std::vector<std::string> named_files;

  bool ok() const { return error.empty(); }
};

// Never throws; any text, any bytes, give a result.
CommandLine ParseCommandLine(std::string_view line);

// The arguments after the program's name, joined by single blanks.
std::string JoinArguments(const std::vector<std::string>& arguments);

}  // namespace kestrion::kcommand
