// Installing a screen set: list it, make sure it can be installed, delete the
// installed screen, copy the set in place through the command interpreter.
#pragma once

#include <string>
#include <vector>

#include "run/rotation/config_file.h"
#include "run/rotation/file_operations.h"
#include "run/rotation/screen_copy.h"
#include "run/rotation/text_list.h"
#include "run/run_state.h"

namespace kestrion {

inline constexpr std::size_t kSourceListEntries = 257;

// The names of the set in the order listed, at most kSourceListEntries - 2 of
// them; identities[i] tells which file names[i] is.
struct SourceList {
  TextList names;
  TextList identities;
  std::size_t count = 0;
};

// Everything the installation does, known before anything is changed: the
// installed files to set aside (their bare names under TargetBase), the copies,
// and the directory where the installed files stand.
struct InstallationPlan {
  TextList installed_names;
  CopyList copies;
  std::string target_directory;
};

// The installed files that a run set aside, until the copies are checked.
using SetAsideScreen = SetAsideList;

SourceList ListScreenSet(RunState& run, const ConfigLines& lines);
// Builds every command and checks the interpreter and the installed files, so
// that a set that cannot be installed leaves the installed screen alone: no
// installed file may be read-only, the configuration, the interpreter or a file
// of any set in the screen directory. A set without files plans nothing: the
// installed screen stays.
InstallationPlan PlanInstallation(RunState& run, std::string_view config_filename,
                                  const ConfigLines& lines, const SourceList& sources);
// Sets each installed file aside (renamed to a hidden name of its own), then
// copies the set: each copy must end with the interpreter's status 0 and its
// target in place. When a step fails, the files this run copied are deleted,
// the set-aside files are put back and the failure raised; once every copy is
// checked, the set-aside files are deleted, with any that a killed run left.
void InstallScreenSet(RunState& run, const ConfigLines& lines, const InstallationPlan& plan);

// A path as it goes into a copy command: as it stands, or in double quotes when
// it holds a blank or a sign the interpreter would act on, with each separator
// written as the interpreter's own where it has one. A path that no quoting
// makes safe, or one longer than the interpreter takes, raises 5.
std::string CommandPath(RunState& run, std::string_view path);

}  // namespace kestrion
