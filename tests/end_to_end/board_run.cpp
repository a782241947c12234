#include "board_run.h"

#include <cstdlib>

namespace kestrion::testing {
namespace {

#ifdef _WIN32
std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
#endif

}  // namespace

#ifdef _WIN32
std::string HostInterpreter() { return FromEnvironment("COMSPEC"); }
#else
std::string HostInterpreter() { return KCOMMAND_PATH; }
#endif

std::vector<std::string> BoardRun::Environment() const {
  std::vector<std::string> env;
#ifdef _WIN32
  // Without it, programs on Windows cannot load every system library.
  env.push_back("SYSTEMROOT=" + FromEnvironment("SYSTEMROOT"));
#else
  env.push_back("KESTRION_DRIVE_C=" + disk.path());
#endif
  if (with_comspec) env.push_back("COMSPEC=" + comspec);
  env.insert(env.end(), extra_environment.begin(), extra_environment.end());
  return env;
}

std::string BoardRun::Host(const std::string& text) const {
#ifdef _WIN32
  std::string host;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == 'C' || text[i] == 'c') && text.compare(i + 1, 2, ":\\") == 0) {
      host += disk.path();
      ++i;
    } else {
      host += text[i];
    }
  }
  return host;
#else
  return text;
#endif
}

ProgramResult BoardRun::Run(const std::vector<std::string>& arguments) {
  return RunProgram(Command(arguments), Environment(), disk.path());
}

ProgramResult BoardRun::RunOnConsole(const std::vector<std::string>& arguments) {
  return RunProgramOnConsole(Command(arguments), Environment(), disk.path());
}

std::vector<std::string> BoardRun::Command(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {KESTRN_PATH};
  for (const std::string& argument : arguments) command.push_back(Host(argument));
  return command;
}

}  // namespace kestrion::testing
