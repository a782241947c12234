#include "rotation/screen_set.h"

#include "rotation/file_operations.h"

namespace kestrion {

SourceList ListScreenSet(RunState& run, const ConfigLines& lines) {
  constexpr ProgramPlace kPlace = ProgramPlace::kListScreenSet;
  // The list's own record of its 257 entries.
  if (run.dos.ClaimTextMemory(kSourceListEntries * 4) != MemoryAnswer::kGranted) {
    RaiseError(error_number::kOutOfMemory, kPlace);
  }
  SourceList sources;
  sources.entries.assign(kSourceListEntries, Text());
  Text pattern = JoinText(run.dos, kPlace, {lines.screen_directory, lines.screen_number, ".*"});
  sources.entries[1] = FindFirstName(run, pattern);
  if (sources.entries[1].empty()) return sources;
  std::size_t n = 1;
  do {
    ++n;
    sources.entries[n] = FindNextName(run);
    // The last entry holds the end of the list; a set that does not end by then
    // would be installed only in part.
    if (n == kSourceListEntries - 1 && !sources.entries[n].empty()) {
      RaiseError(error_number::kOutOfTextRoom, kPlace);
    }
  } while (!sources.entries[n].empty());
  sources.count = n - 1;
  return sources;
}

void RemoveInstalledScreen(RunState& run, const ConfigLines& lines) {
  constexpr ProgramPlace kPlace = ProgramPlace::kRemoveInstalledScreen;
  Text name = FindFirstName(run, JoinText(run.dos, kPlace, {lines.target_base, ".*"}));
  while (!name.empty()) {
    DeleteMatchingFiles(run, JoinText(run.dos, kPlace, {lines.target_base, ExtensionOf(name)}));
    name = FindNextName(run);
  }
}

namespace {

#ifdef _WIN32
// cmd.exe also joins files at "+" in its copy and parts words at "," ";" "=" as
// at blanks; it expands "%" even inside quotes, so no quoting keeps that safe.
constexpr std::string_view kQuotedSigns = " &^<>|+,;=";
constexpr std::string_view kRefusedSigns = "\"%";
#else
constexpr std::string_view kQuotedSigns = " &^<>|";
constexpr std::string_view kRefusedSigns = "\"";
#endif

}  // namespace

Text CommandPath(RunState& run, std::string_view path) {
  constexpr ProgramPlace kPlace = ProgramPlace::kCopyScreenSet;
  bool quote = false;
  for (char c : path) {
    if (kRefusedSigns.find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20) {
      RaiseError(error_number::kIllegalCall, kPlace);
    }
    if (kQuotedSigns.find(c) != std::string_view::npos) quote = true;
  }
  if (!quote) return MakeText(run.dos, kPlace, path);
  return JoinText(run.dos, kPlace, {"\"", path, "\""});
}

void CopyScreenSet(RunState& run, const ConfigLines& lines, const SourceList& sources) {
  constexpr ProgramPlace kPlace = ProgramPlace::kCopyScreenSet;
  for (std::size_t i = 1; i <= sources.count; ++i) {
    const Text& name = sources.entries[i];
    Text source = CommandPath(run, JoinText(run.dos, kPlace, {lines.screen_directory, name}));
    Text target = CommandPath(run, JoinText(run.dos, kPlace, {lines.target_base, ExtensionOf(name)}));
    RunCommand(run, JoinText(run.dos, kPlace, {"copy ", source, " ", target, " > nul"}));
  }
}

}  // namespace kestrion
