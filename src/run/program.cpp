#include "run/program.h"

#include "errors/failed_allocation.h"
#include "run/console_texts.h"
#include "run/error_dispatch.h"
#include "run/program_places.h"
#include "run/rotation/config_file.h"
#include "run/rotation/screen_number.h"
#include "run/rotation/screen_set.h"
#include "run/text/text.h"

namespace kestrion {
namespace {

void ShowUsageScreen(RunState& run) {
  for (std::string_view line : console_text::kUsageScreen) PrintLine(run, {line});
}

// A command line of exactly one of these words asks for help rather than naming
// a file; a file of that name is still reachable as ./--help.
ExitCode MainSequence(RunState& run, const HostConventions& conventions) {
  OpenChannel(run.dos, run.channels, "cons:", Direction::kOutput, kConsoleChannel);

  std::string tail = run.dos.GetCommandTail();
  std::string config_filename =
      MakeText(run.dos, program_place::kBuildText,
               TrimLeadingBlanks(TrimTrailingBlanks(TrimLeadingBlanks(tail))));
  if (config_filename.empty() || FindText(config_filename, " ", 1) != 0) {
    ShowUsageScreen(run);
    return EndProgram(run, 3);
  }
  if (config_filename == "--help" ||
      (conventions.slash_question_shows_usage && config_filename == "/?")) {
    ShowUsageScreen(run);
    for (std::string_view line : conventions.help_lines) PrintLine(run, {line});
    return EndProgram(run, 0);
  }
  if (config_filename == "--version") {
    PrintLine(run, {console_text::kVersionLine});
    PrintLine(run, {console_text::kBannerRightsLine});
    return EndProgram(run, 0);
  }
  PrintLine(run, {console_text::kVersionLine});
  PrintLine(run, {console_text::kBannerRightsLine});

  run.step = "reading the configuration";
  ConfigLines lines = ReadConfigLines(run, config_filename);
  NormaliseConfigLines(run, lines);
  std::string installed_number =
      MakeText(run.dos, program_place::kCopyInstalledNumber, lines.screen_number);
  {
    run.step = "listing the screen set";
    SourceList sources = ListScreenSet(run, lines);
    run.step = "checking the installation";
    InstallationPlan plan = PlanInstallation(run, config_filename, lines, sources);
    InstallScreenSet(run, lines, plan);
  }
  run.step = "choosing the next set";
  AdvanceScreenNumber(run, lines);
  PrintLine(run, {console_text::kUpdatingConfig});
  run.step = "rewriting the configuration";
  WriteConfigLines(run, config_filename, lines);
  PrintLine(run, {console_text::kCompletedScreen, installed_number});
  return EndProgram(run, 0);
}

}  // namespace

ExitCode RunKestrion(DosServices& dos, const HostConventions& conventions) {
  // Start-up refusals: a text by the string service, no line end, exit code 0.
  if (dos.GetVersion().major < 2) {
    dos.WriteString(console_text::kNoDos2);
    return 0;
  }
  if (dos.LargestMemoryBlock() < conventions.paragraphs_needed) {
    dos.WriteString(console_text::kProgramTooBig);
    return 0;
  }
  RunState run(dos);
  try {
#if KESTRION_FAILED_ALLOCATIONS_THROW
    run.memory_reserve = HoldMemoryReserve();
#endif
    return MainSequence(run, conventions);
  } catch (const RaisedError& error) {
    return DispatchError(run, error);
  }
#if KESTRION_FAILED_ALLOCATIONS_THROW
  catch (...) {
    // Every step has given back what it held by now.
    return DispatchError(run, FailedAllocation(run));
  }
#endif
}

}  // namespace kestrion
