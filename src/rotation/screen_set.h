// Installing a screen set: list it, delete the installed screen, copy the set
// in place through the command interpreter.
#pragma once

#include <vector>

#include "rotation/config_file.h"
#include "run_state.h"

namespace kestrion {

inline constexpr std::size_t kSourceListEntries = 257;

// Entries 1 to SourceCount hold the names of the set, the entry after them the
// empty text; entry 0 is never used.
struct SourceList {
  std::vector<Text> entries;
  std::size_t count = 0;
};

SourceList ListScreenSet(RunState& run, const ConfigLines& lines);
void RemoveInstalledScreen(RunState& run, const ConfigLines& lines);
void CopyScreenSet(RunState& run, const ConfigLines& lines, const SourceList& sources);

// A path as it goes into a copy command: as it stands, or in double quotes when
// it holds a blank or a sign the interpreter would act on. A path that no
// quoting makes safe raises 5.
Text CommandPath(RunState& run, std::string_view path);

}  // namespace kestrion
