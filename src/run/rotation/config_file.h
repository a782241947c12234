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
#ifndef KESTRION_DOS_RUNTIME
  TextForm form = TextForm::kAsRead;  // how the file's bytes were read, and are written again
#endif
};

// Where a host replaces a file in two steps, a run killed between them leaves
// the configuration's name without a file and its complete new content beside
// it: that is put in place before the configuration is read. A name that leads
// nowhere is left to the read to report; a failure to put the new content in
// place ends the run as a missing configuration does.
void RestoreConfigFile(RunState& run, std::string_view config_filename);
// The lines as the host reads the file's text (on Windows UTF-8 or the ANSI
// code page; a form it does not read is refused with 54 before any line).
ConfigLines ReadConfigLines(RunState& run, std::string_view config_filename);
void NormaliseConfigLines(RunState& run, ConfigLines& lines);
// Writes the lines, in the form the file had, to a new file that then takes the old one's place in one
// step (on DOS 2, which cannot make one, over the old file's bytes); an output
// device is written directly.
void WriteConfigLines(RunState& run, std::string_view config_filename, const ConfigLines& lines);

}  // namespace kestrion
