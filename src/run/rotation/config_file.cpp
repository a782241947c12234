#include "run/rotation/config_file.h"

#include <string>

#include "run/channels/channel_places.h"
#include "run/rotation/rotation_places.h"
#include "run/service_checks.h"

namespace kestrion {

void RestoreConfigFile(RunState& run, std::string_view config_filename) {
  // A name that the open refuses, or a built-in device, has no file to put back.
  if (!NameReachesDos(config_filename)) return;
  // Until it is in place the configuration is missing: a failure here ends the
  // run as the open's would, with the reason in the diagnostic.
  SetErrorPhase(run.errors, ErrorPhase::kMissingConfigHandler);
  bool restored = false;
  CheckService(run.dos, run.dos.RestoreReplacement(config_filename, false, restored),
               rotation_place::kRestoreConfigFile);
}

ConfigLines ReadConfigLines(RunState& run, std::string_view config_filename) {
  SetErrorPhase(run.errors, ErrorPhase::kMissingConfigHandler);
  ChannelNumber channel = LowestFreeChannel(run.channels);
  OpenChannel(run.dos, run.channels, config_filename, Direction::kInput, channel);
  SetErrorPhase(run.errors, ErrorPhase::kGeneralErrorHandler);
  // One run at a time: another run may have replaced the file while this one
  // waited for its lock, and then the new file is the one to read.
  // A file system whose files never look the same twice must not hold the run
  // for ever: so many replacements in a row are no run's.
  constexpr int kMostReplacements = 100;
  for (int replaced = 0; !LockChannelFile(run.dos, run.channels, channel, config_filename);
       ++replaced) {
    if (replaced == kMostReplacements) {
      RaiseError(error_number::kLockTimeout, channel_place::kLockChannelFile,
                 std::string(config_filename) + ": replaced " +
                     std::to_string(kMostReplacements) + " times while this run waited");
    }
    CloseChannel(run.dos, run.channels, channel);
    OpenChannel(run.dos, run.channels, config_filename, Direction::kInput, channel);
  }

  ConfigLines lines;
  for (std::string* line : {&lines.target_base, &lines.screen_directory, &lines.screen_number}) {
    if (!AtEndOfData(run.dos, run.channels, channel)) {
      *line = ReadLine(run.dos, run.channels, channel);
    }
  }
  CloseChannel(run.dos, run.channels, channel);
  return lines;
}

void NormaliseConfigLines(RunState& run, ConfigLines& lines) {
  if (lines.screen_directory.empty() || lines.screen_directory.back() != '\\') {
    lines.screen_directory =
        JoinText(run.dos, rotation_place::kNormaliseConfigLines, {lines.screen_directory, "\\"});
  }
  if (lines.screen_number.empty()) {
    lines.screen_number = MakeText(run.dos, rotation_place::kNormaliseConfigLines, "1");
  }
}

void WriteConfigLines(RunState& run, std::string_view config_filename, const ConfigLines& lines) {
  ChannelNumber channel = LowestFreeChannel(run.channels);
  // DOS 2 cannot make the new file beside the old one (5Ah is DOS 3's): there
  // the file is rewritten over its old bytes, as it always was.
  OutputWay way =
      run.dos.GetVersion().major >= 3 ? OutputWay::kByReplacement : OutputWay::kInPlace;
  OpenChannel(run.dos, run.channels, config_filename, Direction::kOutput, channel, way);
  for (const std::string* line :
       {&lines.target_base, &lines.screen_directory, &lines.screen_number}) {
    WriteText(run.dos, run.channels, channel, *line);
    WriteLineEnd(run.dos, run.channels, channel);
  }
  // The new lines take the old ones' place only now, and a failure to put them
  // there is the run's failure.
  CloseChannel(run.dos, run.channels, channel);
}

}  // namespace kestrion
