#include "kcommand/copy_command.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "kcommand/command_line.h"
#include "kcommand/copy_file.h"
#include "system/posix/posix_syscalls.h"
#include "system/posix/posix_terminal.h"

namespace kestrion::kcommand {
namespace {

void PrintLine(int fd, const std::string& line) { WriteAllBytes(fd, line + "\r\n"); }

// The redirected output, closed when the command is done.
class OutputFile {
 public:
  explicit OutputFile(int fd) : fd_(fd) {}
  ~OutputFile() {
    if (fd_ != STDOUT_FILENO) host::close(fd_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int RunCommandLine(const HostPathResolver& paths, std::string_view text,
                   CommandSession& session) {
  CommandLine line = ParseCommandLine(text);
  std::optional<HostPathResult> output_place;
  if (line.output) output_place = paths.Resolve(*line.output);
  // Output to the copy's own source or target would destroy what it copies,
  // even when the copy itself is refused. A device, "> nul" above all, is
  // neither.
  bool to_device = output_place && output_place->ok() &&
                   output_place->host.kind == HostEntryKind::kDevice;
  if (line.output && !to_device &&
      std::any_of(line.named_files.begin(), line.named_files.end(),
                  [&](const std::string& name) {
                    return !name.empty() && NameTheSameFile(paths, *line.output, name);
                  })) {
    PrintLine(STDOUT_FILENO,
              "kcommand: The output cannot go to the file being copied - \"" + *line.output + "\"");
    return 1;
  }
  int fd = STDOUT_FILENO;
  if (line.output) {
    std::string error;
    // A file is looked up again, as close to its opening as can be.
    fd = to_device ? OpenOutput(*output_place, *line.output, error)
                   : OpenOutput(paths, *line.output, error);
    if (fd < 0) {
      PrintLine(STDOUT_FILENO, "kcommand: " + error);
      return 1;
    }
  }
  OutputFile output(fd);
  if (!line.ok()) {
    PrintLine(output.get(), "kcommand: " + line.error);
    return 1;
  }
  Outcome outcome = CopyOneFile(paths, line.source, line.target, &session.tidied_directories);
  PrintLine(output.get(), outcome.message);
  return outcome.ok ? 0 : 1;
}

int RunCommandLineIn(const std::vector<std::string>& environment, std::string_view line,
                     CommandSession& session, KnownDirectoryNames* known_names) {
  HostPathResolver paths(environment);
  paths.UseKnownNames(known_names);
  return RunCommandLine(paths, line, session);
}

BuiltInInterpreter KcommandInThisProcess(std::string host_path) {
  auto session = std::make_shared<CommandSession>();
  return {.host_path = std::move(host_path),
          .run = [session](const std::vector<std::string>& environment, std::string_view tail,
                           KnownDirectoryNames& known_names) {
            return RunCommandLineIn(environment, tail, *session, &known_names);
          }};
}

}  // namespace kestrion::kcommand
