#include "run/run_state.h"

namespace kestrion {

ExitCode EndProgram(RunState& run, ExitCode code) {
  run.exit_code = code;
  CloseAllChannels(run.dos, run.channels);
  return run.exit_code;
}

void PrintLine(RunState& run, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) WriteText(run.dos, run.channels, kConsoleChannel, piece);
  WriteLineEnd(run.dos, run.channels, kConsoleChannel);
}

}  // namespace kestrion
