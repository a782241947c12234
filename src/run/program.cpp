#include "run/program.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/failed_allocation.h"
#include "run/check_plan.h"
#include "run/console_texts.h"
#include "run/error_dispatch.h"
#include "run/program_places.h"
#include "run/rotation/config_file.h"
#include "run/rotation/screen_number.h"
#include "run/rotation/screen_set.h"
#include "run/text/text.h"
#include "system/ascii_case.h"

namespace kestrion {
namespace {

void ShowUsageScreen(RunState& run) {
  for (std::string_view line : console_text::kUsageScreen) PrintLine(run, {line});
}

// "--check" on every host; "/CHECK", in any case, where options begin with a slash.
bool IsCheckWord(std::string_view word, const HostConventions& conventions) {
  return word == "--check" ||
         (conventions.slash_options && EqualsIgnoringAsciiCase(word, "/CHECK"));
}

// Whether the command line begins with the check's word; read before anything
// is claimed, so that a check stopped even then says so by its exit code.
bool BeginsWithCheck(RunState& run, const HostConventions& conventions) {
#ifndef KESTRION_DOS_RUNTIME
  if (std::optional<std::vector<std::string>> arguments = run.dos.GetCommandArguments()) {
    for (const std::string& argument : *arguments) {
      std::string_view word = TrimLeadingBlanks(TrimTrailingBlanks(argument));
      if (!word.empty()) return IsCheckWord(word, conventions);
    }
    return false;
  }
#endif
  std::string tail = run.dos.GetCommandTail();
  std::string_view words = TrimLeadingBlanks(tail);
  return IsCheckWord(words.substr(0, words.find(' ')), conventions);
}

#ifndef KESTRION_DOS_RUNTIME
// Where the host parts its command line into arguments itself, one argument is
// one name, blanks inside it allowed; an argument of blanks alone names nothing.
// A check's word comes first.
std::string NameOfArguments(RunState& run, const std::vector<std::string>& arguments,
                            bool check) {
  std::string_view named;
  bool skipped = !check;
  for (const std::string& argument : arguments) {
    std::string_view name = TrimLeadingBlanks(TrimTrailingBlanks(argument));
    if (name.empty()) continue;
    if (!skipped) {
      skipped = true;
      continue;
    }
    if (!named.empty()) return {};
    named = name;
  }
  return MakeText(run.dos, program_place::kBuildText, named);
}
#endif

// The configuration's name, empty when the command line names no one file.
// DOS's tail is one word, after the check's word for a check, blanks around
// each dropped.
std::string ConfigFilenameOf(RunState& run, bool check) {
#ifndef KESTRION_DOS_RUNTIME
  if (std::optional<std::vector<std::string>> arguments = run.dos.GetCommandArguments()) {
    return NameOfArguments(run, *arguments, check);
  }
#endif
  std::string tail = run.dos.GetCommandTail();
  std::string_view words = TrimLeadingBlanks(TrimTrailingBlanks(TrimLeadingBlanks(tail)));
  if (check) {
    words.remove_prefix(std::min(words.find(' '), words.size()));
    words = TrimLeadingBlanks(words);
  }
  std::string name = MakeText(run.dos, program_place::kBuildText, words);
  if (FindText(name, " ", 1) != 0) name.clear();
  return name;
}

// A command line of exactly one of these words asks for help rather than naming
// a file; a file of that name is still reachable as ./--help.
ExitCode MainSequence(RunState& run, const HostConventions& conventions) {
  // A check that stops, even by an error no handler takes, says so by its exit code.
  const bool check = BeginsWithCheck(run, conventions);
  if (check) run.exit_code = 1;
  OpenChannel(run.dos, run.channels, "cons:", Direction::kOutput, kConsoleChannel);

  std::string config_filename = ConfigFilenameOf(run, check);
  if (config_filename.empty()) {
    ShowUsageScreen(run);
    return EndProgram(run, 3);
  }
  if (!check) {
    if (config_filename == "--help" || (conventions.slash_options && config_filename == "/?")) {
      ShowUsageScreen(run);
      for (std::string_view line : conventions.help_lines) PrintLine(run, {line});
      return EndProgram(run, 0);
    }
    if (config_filename == "--version") {
      PrintLine(run, {console_text::kVersionLine});
      PrintLine(run, {console_text::kBannerRightsLine});
      return EndProgram(run, 0);
    }
  }
  run.checking = check;
  PrintLine(run, {console_text::kVersionLine});
  PrintLine(run, {console_text::kBannerRightsLine});

  run.step = "reading the configuration";
  RestoreConfigFile(run, config_filename);
  ConfigLines lines = ReadConfigLines(run, config_filename);
  NormaliseConfigLines(run, lines);
  std::string installed_number =
      MakeText(run.dos, program_place::kCopyInstalledNumber, lines.screen_number);
  {
    run.step = "listing the screen set";
    SourceList sources = ListScreenSet(run, lines);
    run.step = "checking the installation";
    InstallationPlan plan = PlanInstallation(run, config_filename, lines, sources);
    if (run.checking) {
      run.step = "choosing the next set";
      AdvanceScreenNumber(run, lines);
      ShowCheckPlan(run, conventions, installed_number, lines, plan);
      return EndProgram(run, 0);
    }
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
