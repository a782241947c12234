// The configuration file: three lines read at the start of a run, normalised,
// and written back in place at its end.
#pragma once

#include <string_view>

#include "run_state.h"
#include "text/text.h"

namespace kestrion {

struct ConfigLines {
  Text target_base;       // path and base name under which the set is installed
  Text screen_directory;  // the directory of the numbered sets
  Text screen_number;     // the set to install on this run
};

ConfigLines ReadConfigLines(RunState& run, std::string_view config_filename);
void NormaliseConfigLines(RunState& run, ConfigLines& lines);
// Leaves the channel open; the end of the run closes it.
void WriteConfigLines(RunState& run, std::string_view config_filename, const ConfigLines& lines);

}  // namespace kestrion
