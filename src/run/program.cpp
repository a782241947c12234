#include "run/program.h"

#include "errors/failed_allocation.h"
#include "run/error_dispatch.h"
#include "run/program_places.h"
#include "run/rotation/config_file.h"
#include "run/rotation/screen_number.h"
#include "run/rotation/screen_set.h"
#include "run/text/text.h"

namespace kestrion {
namespace {

constexpr std::string_view kVersionLine = "Kestrion  version 3.1";
constexpr std::string_view kBannerRightsLine = "Copyright (C) 2026 the Kestrion developers.";
constexpr std::string_view kUsageRightsLine =
    "(C) 2026 the Kestrion developers.  All rights reserved.";

void ShowUsageScreen(RunState& run) {
  for (std::string_view line : {std::string_view(), kVersionLine, kUsageRightsLine,
                                std::string_view(), std::string_view(), std::string_view("Usage:"),
                                std::string_view(), std::string_view("kestrn config_filename"),
                                std::string_view(),
                                std::string_view(
                                    "     config_filename is the name of the configuration file."),
                                std::string_view()}) {
    PrintLine(run, {line});
  }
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
    PrintLine(run, {kVersionLine});
    PrintLine(run, {kBannerRightsLine});
    return EndProgram(run, 0);
  }
  PrintLine(run, {kVersionLine});
  PrintLine(run, {kBannerRightsLine});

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
  PrintLine(run, {"Now updating .CFG file."});
  run.step = "rewriting the configuration";
  WriteConfigLines(run, config_filename, lines);
  PrintLine(run, {"Kestrion completed.  You are using screen #", installed_number});
  return EndProgram(run, 0);
}

}  // namespace

ExitCode EndProgram(RunState& run, ExitCode code) {
  run.exit_code = code;
  CloseAllChannels(run.dos, run.channels);
  return run.exit_code;
}

void PrintLine(RunState& run, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) WriteText(run.dos, run.channels, kConsoleChannel, piece);
  WriteLineEnd(run.dos, run.channels, kConsoleChannel);
}

ExitCode RunKestrion(DosServices& dos, const HostConventions& conventions) {
  // Start-up refusals: a text by the string service, no line end, exit code 0.
  if (dos.GetVersion().major < 2) {
    dos.WriteString("No DOS 2.0+");
    return 0;
  }
  if (dos.LargestMemoryBlock() < conventions.paragraphs_needed) {
    dos.WriteString("Program too big");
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
