/*
 * Installs a numbered screen set in four steps: list its files, plan the copies, remove the
 * installed files, run the copies. The plan makes its checks before anything is deleted, and the
 * last two steps act only on what it holds, so an empty plan changes nothing. Listing and planning
 * both use the run's single listing, so the source list must be complete before planning starts.
 */
#include "rotation/screen_set.h"

#include <algorithm>

#include "errors/diagnostics.h"
#include "rotation/file_operations.h"
#include "rotation/interpreter_call.h"

namespace kestrion {
namespace {

// A number that holds a wildcard or a separator would list, and delete, files of
// other sets or other directories.
constexpr std::string_view kSignsNoNumberHolds = "*?\\/:";

// The listing gives a bare name without its directory; the full path is rebuilt from the target
// base and the name's extension.
std::string DescribeInstalled(RunState& run, const ConfigLines& lines, std::string_view name) {
  return DescribeName(run.dos, lines.target_base + std::string(ExtensionOf(name)));
}

// How the interpreter ended, by its return code.
std::string DescribeEnding(RunState& run, std::uint16_t code) {
  // The high byte tells the two endings apart: code 1 has none and reads as status 1, while 271
  // (0x010F) reads as signal 15.
  std::string interpreter = DescribeName(run.dos, InterpreterPath(run, ProgramPlace::kCheckCopy));
  if ((code >> 8) == 0) {
    return "the interpreter " + interpreter + " ended with status " + std::to_string(code);
  }
  return "the interpreter " + interpreter + " was stopped (signal " + std::to_string(code & 0xFF) +
         ")";
}

}  // namespace

// Fills the list from index 1 and leaves entry 0 unused. With three files, entries 1 to 3 hold
// names, entry 4 holds the empty text that ends the loop at n = 4, and count becomes 3.
SourceList ListScreenSet(RunState& run, const ConfigLines& lines) {
  constexpr ProgramPlace kPlace = ProgramPlace::kListScreenSet;
  if (lines.screen_number.find_first_of(kSignsNoNumberHolds) != std::string::npos) {
    RaiseError(error_number::kBadFileName, kPlace,
               "the number line \"" + lines.screen_number + "\" holds one of * ? \\ / :");
  }
  // The list's own record of its 257 entries.
  if (run.dos.ClaimTextMemory(kSourceListEntries * 4) != MemoryAnswer::kGranted) {
    RaiseError(error_number::kOutOfMemory, kPlace);
  }
  SourceList sources;
  sources.entries.assign(kSourceListEntries, Text());
  sources.identities.assign(kSourceListEntries, std::string());
  Text pattern = JoinText(run.dos, kPlace, {lines.screen_directory, lines.screen_number, ".*"});
  sources.entries[1] = FindFirstName(run, pattern);
  // An empty set is no error here; PlanInstallation warns about it.
  if (sources.entries[1].empty()) return sources;
  sources.identities[1] = run.listing.area.found_identity;
  std::size_t n = 1;
  do {
    ++n;
    sources.entries[n] = FindNextName(run);
    // Identities run parallel to the names. On the last round no file was found, but count leaves
    // that slot out.
    sources.identities[n] = run.listing.area.found_identity;
    // The last entry holds the end of the list; a set that does not end by then
    // would be installed only in part.
    if (n == kSourceListEntries - 1 && !sources.entries[n].empty()) {
      RaiseError(error_number::kOutOfTextRoom, kPlace,
                 pattern + ": a set holds at most 255 files");
    }
  } while (!sources.entries[n].empty());
  sources.count = n - 1;
  return sources;
}

// Changes no files: it only probes, lists and builds texts, and raises at the first obstacle.
InstallationPlan PlanInstallation(RunState& run, const ConfigLines& lines,
                                  const SourceList& sources) {
  constexpr ProgramPlace kPlace = ProgramPlace::kPlanInstallation;
  InstallationPlan plan;
  if (sources.count == 0) {
    run.dos.WriteDiagnostic("kestrn: warning: no file of set " + lines.screen_number + " in " +
                            DescribeName(run.dos, lines.screen_directory) +
                            ": nothing installed, the installed screen stays");
    return plan;
  }

  for (std::size_t i = 1; i <= sources.count; ++i) {
    const Text& name = sources.entries[i];
    // The source is quoted at once because it serves only the command. The target stays unquoted
    // for the file checks and is quoted only inside the command. With base "D:\SHOW\LOGO", the
    // file "3.SYS" goes to "D:\SHOW\LOGO.SYS".
    Text source = CommandPath(run, JoinText(run.dos, kPlace, {lines.screen_directory, name}));
    Text target = JoinText(run.dos, kPlace, {lines.target_base, ExtensionOf(name)});
    Text command = JoinText(run.dos, kPlace,
                            {"copy ", source, " ", CommandPath(run, target), " > nul"});
    // A longest command of 0 means that the interpreter sets no limit.
    if (std::size_t longest = run.dos.GetInterpreterSyntax().longest_command;
        longest != 0 && command.size() > longest) {
      RaiseError(error_number::kIllegalCall, kPlace,
                 "\"" + command + "\": longer than the " + std::to_string(longest) +
                     " bytes the interpreter takes");
    }
    plan.copies.push_back({std::move(command), std::move(target)});
  }
  Text interpreter = InterpreterPath(run, kPlace);
  // Checked now, because an interpreter found missing at the first copy would leave the old screen
  // already deleted.
  if (!FileExists(run, interpreter, kPlace)) {
    RaiseError(error_number::kFileNotFound, kPlace,
               "COMSPEC names no file: " + run.dos.DescribeLastFailure());
  }

  // Slots 1 to count only: slot 0 and the end slot belong to no file of the set.
  const std::vector<std::string> members(sources.identities.begin() + 1,
                                         sources.identities.begin() + 1 +
                                             static_cast<std::ptrdiff_t>(sources.count));
  // This replaces the listing that ListScreenSet used.
  Text name = FindFirstName(run, JoinText(run.dos, kPlace, {lines.target_base, ".*"}));
  while (!name.empty()) {
    const FindArea& found = run.listing.area;
    // A read-only file would stop the removal halfway; a member of the set would
    // be deleted before it is copied.
    if ((found.found_attributes & dos_attribute::kReadOnly) != 0) {
      RaiseError(error_number::kPathAccessError, kPlace,
                 DescribeInstalled(run, lines, name) + ": read-only, so it cannot be deleted");
    }
    // Identities are compared, not names, since the base may lead into the set itself: base
    // "C:\SETS\3" with set 3 lists the very sources.
    if (std::find(members.begin(), members.end(), found.found_identity) != members.end()) {
      RaiseError(error_number::kPathAccessError, kPlace,
                 DescribeInstalled(run, lines, name) +
                     ": a file of the set being installed, so it is not deleted as the "
                     "installed screen");
    }
    // Names that differ only in case on the host are listed twice and deleted once.
    if (std::find(plan.installed_names.begin(), plan.installed_names.end(), name) ==
        plan.installed_names.end()) {
      // A second entry would make RemoveInstalledScreen search for a file already gone, which
      // DeleteMatchingFiles treats as a failure.
      plan.installed_names.push_back(name);
    }
    name = FindNextName(run);
  }
  // A target there that is none of the installed files (a hidden or system
  // file, a directory, a link on the host) would stop the copies only after the
  // installed screen is gone.
  for (const CopyStep& copy : plan.copies) {
    // Each target is the base plus an extension, so cutting off the base's length leaves the
    // extension: 12 characters off "D:\SHOW\LOGO.SYS" leave ".SYS".
    std::string_view extension = std::string_view(copy.target).substr(lines.target_base.size());
    bool installed = std::any_of(plan.installed_names.begin(), plan.installed_names.end(),
                                 [&](const Text& installed_name) {
                                   return ExtensionOf(installed_name) == extension;
                                 });
    // A device at the target passes, as does a free name; installed files are exempt because they
    // are deleted before the copies.
    if (!installed && ProbeEntry(run, copy.target, kPlace) == OpenableEntry::kFile) {
      RaiseError(error_number::kPathAccessError, kPlace,
                 DescribeName(run.dos, copy.target) +
                     ": there already as a hidden or system file or a link, which the copy "
                     "cannot replace");
    }
  }
  return plan;
}

void RemoveInstalledScreen(RunState& run, const ConfigLines& lines, const InstallationPlan& plan) {
  constexpr ProgramPlace kPlace = ProgramPlace::kRemoveInstalledScreen;
  for (const Text& name : plan.installed_names) {
    DeleteMatchingFiles(run, JoinText(run.dos, kPlace, {lines.target_base, ExtensionOf(name)}));
  }
}

// Gives the path as the interpreter must read it: unchanged, or wholly in quotes once a single
// sign needs them. The loop still runs to the end after such a sign, because a later refused sign
// must raise.
Text CommandPath(RunState& run, std::string_view path) {
  constexpr ProgramPlace kPlace = ProgramPlace::kCopyScreenSet;
  InterpreterSyntax syntax = run.dos.GetInterpreterSyntax();
  bool quote = false;
  for (char c : path) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
    // make them pass for control characters.
    if (syntax.refused_signs.find(c) != std::string_view::npos ||
        static_cast<unsigned char>(c) < 0x20) {
      RaiseError(error_number::kIllegalCall, kPlace,
                 "\"" + std::string(path) +
                     "\": the path holds a sign that no quoting keeps from the interpreter");
    }
    if (syntax.quoted_signs.find(c) != std::string_view::npos) quote = true;
  }
  if (!quote) return MakeText(run.dos, kPlace, path);
  return JoinText(run.dos, kPlace, {"\"", path, "\""});
}

void CopyScreenSet(RunState& run, const InstallationPlan& plan) {
  constexpr ProgramPlace kPlace = ProgramPlace::kCheckCopy;
  for (const CopyStep& copy : plan.copies) {
    // Set anew on each round, since the previous copy left the step at "copying".
    run.step = "running the interpreter";
    RunCommand(run, copy.command);
    run.step = "copying";
    // A copy that did not happen would be taken for an installed screen.
    if (std::uint16_t code = run.dos.GetChildReturnCode(); code != 0) {
      RaiseError(error_number::kPathAccessError, kPlace,
                 "\"" + copy.command + "\": " + DescribeEnding(run, code));
    }
    // A return code of 0 is not enough: the target must also be openable. The first failure ends
    // the loop, so later copies are not started.
    if (!FileExists(run, copy.target, kPlace)) {
      RaiseError(error_number::kPathAccessError, kPlace,
                 "\"" + copy.command + "\": no " + DescribeName(run.dos, copy.target) +
                     " after the command");
    }
  }
}

}  // namespace kestrion
