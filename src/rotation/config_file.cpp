/*
 * Reads the three configuration lines into a ConfigLines, fills the gaps that later path building
 * cannot bear, and writes them back in the same order. Each transfer takes the lowest free
 * channel.
 */
#include "rotation/config_file.h"

namespace kestrion {

ConfigLines ReadConfigLines(RunState& run, std::string_view config_filename) {
  // Only a failed open counts as a missing configuration; read errors after it go to the general
  // handler.
  SetErrorPhase(run.errors, ErrorPhase::kMissingConfigHandler);
  ChannelNumber channel = LowestFreeChannel(run.channels);
  OpenChannel(run.dos, run.channels, config_filename, Direction::kInput, channel);
  SetErrorPhase(run.errors, ErrorPhase::kGeneralErrorHandler);

  ConfigLines lines;
  for (Text* line : {&lines.target_base, &lines.screen_directory, &lines.screen_number}) {
    // A short file leaves its remaining lines empty.
    if (!AtEndOfData(run.dos, run.channels, channel)) *line = ReadLine(run.dos, run.channels, channel);
  }
  CloseChannel(run.dos, run.channels, channel);
  return lines;
}

void NormaliseConfigLines(RunState& run, ConfigLines& lines) {
  // File names are appended directly: "C:\SETS" becomes "C:\SETS\", and an empty line becomes "\".
  if (lines.screen_directory.empty() || lines.screen_directory.back() != '\\') {
    lines.screen_directory =
        JoinText(run.dos, ProgramPlace::kNormaliseConfigLines, {lines.screen_directory, "\\"});
  }
  if (lines.screen_number.empty()) {
    lines.screen_number = MakeText(run.dos, ProgramPlace::kNormaliseConfigLines, "1");
  }
}

void WriteConfigLines(RunState& run, std::string_view config_filename, const ConfigLines& lines) {
  ChannelNumber channel = LowestFreeChannel(run.channels);
  OpenChannel(run.dos, run.channels, config_filename, Direction::kOutput, channel);
  for (const Text* line : {&lines.target_base, &lines.screen_directory, &lines.screen_number}) {
    WriteText(run.dos, run.channels, channel, *line);
    WriteLineEnd(run.dos, run.channels, channel);
  }
}

}  // namespace kestrion
