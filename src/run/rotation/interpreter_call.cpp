#include "run/rotation/interpreter_call.h"

#include "run/rotation/rotation_places.h"
#include "run/service_checks.h"

namespace kestrion {

std::string InterpreterPath(RunState& run, ProgramPlace place) {
  constexpr std::string_view kKey = "COMSPEC=";
  for (const std::string& entry : run.dos.GetEnvironment()) {
    if (entry.compare(0, kKey.size(), kKey) != 0) continue;
    return MakeText(run.dos, place, TrimLeadingBlanks(std::string_view(entry).substr(kKey.size())));
  }
  RaiseError(error_number::kIllegalCall, place,
             "COMSPEC is not set: it names the interpreter that copies the screens");
}

void RunCommand(RunState& run, std::string_view interpreter, std::string_view command,
                std::string& tail) {
  SetText(run.dos, rotation_place::kRunCommand, tail, {"/C ", command});
  CheckService(run.dos, run.dos.Execute(interpreter, tail), rotation_place::kRunCommand);
}

}  // namespace kestrion
