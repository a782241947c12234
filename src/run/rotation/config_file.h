// The configuration file: three lines read at the start of a run, under the
// run's lock, normalised, and written back at its end.
#pragma once

#include <string_view>

#include "run/run_state.h"
#include "run/text/text.h"

namespace kestrion {

struct ConfigLines {
  std::string target_base;       // path and base name under which the set is installed
  std::string screen_directory;  // the directory of the numbered sets
  std::string screen_number;     // the set to install on this run
};

// Where a host replaces a file in two steps, a run killed between them leaves
// the configuration's name without a file and its complete new content beside
// it: that is put in place before the configuration is read. A name that leads
// nowhere is left to the read to report; a failure to put the new content in
// place ends the run as a missing configuration does.
void RestoreConfigFile(RunState& run, std::string_view config_filename);
ConfigLines ReadConfigLines(RunState& run, std::string_view config_filename);
void NormaliseConfigLines(RunState& run, ConfigLines& lines);
// Writes the lines to a new file that then takes the old one's place in one
// step (on DOS 2, which cannot make one, over the old file's bytes); an output
// device is written directly.
void WriteConfigLines(RunState& run, std::string_view config_filename, const ConfigLines& lines);

}  // namespace kestrion
