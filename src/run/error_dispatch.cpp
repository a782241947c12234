#include "run/error_dispatch.h"

#include "run/console_texts.h"
#include "run/program_places.h"
#include "run/run_diagnostics.h"
#include "run/text/text.h"

namespace kestrion {
namespace {

ExitCode MissingConfigHandler(RunState& run) {
  PrintLine(run, {console_text::kConfigMissing});
  return EndProgram(run, 2);
}

ExitCode GeneralErrorHandler(RunState& run) {
  PrintLine(run, {NumberText(run.errors.current), console_text::kErrorOccurred});
  PrintLine(run, {console_text::kErrorOccurredEnd});
  return EndProgram(run, 1);
}

// Written on the display, not standard output; the exit code stays as it was.
ExitCode UntrappedErrorReport(RunState& run) {
#if KESTRION_FAILED_ALLOCATIONS_THROW
  run.errors.report_begun = true;
#endif
  run.dos.WriteDisplay(std::string(console_text::kReportError) + NumberText(run.errors.current) +
                       std::string(console_text::kReportAt) +
                       NumberText(run.errors.program_counter));
  CloseAllChannels(run.dos, run.channels);
  return run.exit_code;
}

ExitCode DispatchOnce(RunState& run, const RaisedError& error) {
  ErrorState& errors = run.errors;
  if (errors.pending_numeric != 0) {
    errors.current = errors.pending_numeric;
    errors.pending_numeric = 0;
  } else {
    errors.current = error.number;
  }
  errors.program_counter = static_cast<std::uint32_t>(error.place);
  // Beside the console's message, never in it: what failed, in the host's terms.
  if (kWritesDiagnostics && !errors.handler_running) {
    run.dos.WriteDiagnostic(DiagnosticLine(run.step, error, errors.current));
  }
  if (errors.current >= 241 || errors.handler_running || errors.phase == ErrorPhase::kNone) {
    return UntrappedErrorReport(run);
  }
  errors.handler_running = true;
  return errors.phase == ErrorPhase::kMissingConfigHandler ? MissingConfigHandler(run)
                                                           : GeneralErrorHandler(run);
}

}  // namespace

ExitCode DispatchError(RunState& run, RaisedError error) {
  // A failure inside a handler comes back here, where the running handler sends
  // it to the report.
  for (;;) {
    try {
      return DispatchOnce(run, error);
    } catch (const RaisedError& again) {
      error = again;
    }
#if KESTRION_FAILED_ALLOCATIONS_THROW
    catch (...) {
      // Not even the report could be made: nothing more can be shown.
      if (NumberOfFailedAllocation() != 0 && run.errors.report_begun) return run.exit_code;
      error = FailedAllocation(run);
    }
#endif
  }
}

#if KESTRION_FAILED_ALLOCATIONS_THROW
RaisedError FailedAllocation(RunState& run) {
  ErrorNumber number = NumberOfFailedAllocation();
  if (number == 0) throw;
  run.memory_reserve.reset();
  return {number, program_place::kAllocateMemory, {}};
}
#endif

}  // namespace kestrion
