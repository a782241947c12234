#include "run/rotation/screen_set.h"

#include <algorithm>
#include <cstdint>

#include "run/console_texts.h"
#include "run/rotation/file_operations.h"
#include "run/rotation/interpreter_call.h"
#include "run/rotation/rotation_places.h"
#include "run/rotation/screen_copy.h"
#include "run/rotation/text_index.h"
#include "run/run_diagnostics.h"
#include "run/service_checks.h"
#include "system/short_names.h"

namespace kestrion {
namespace {

// A number that holds a wildcard or a separator would list, and delete, files of
// other sets or other directories.
constexpr std::string_view kSignsNoNumberHolds = "*?\\/:";

std::string DescribeInstalled(RunState& run, const ConfigLines& lines, std::string_view name) {
  return DescribeName(run.dos,
                      lines.target_base + std::string(ExtensionAfterBase(lines.target_base, name)));
}

// A bare name of a numbered set: digits before the dot, maybe after a minus.
bool NamesANumberedSet(std::string_view bare_name) {
  // One look at each byte up to the first that is no digit: most names end
  // the look at their first.
  std::size_t first = !bare_name.empty() && bare_name.front() == '-' ? 1 : 0;
  std::size_t end = first;
  while (end < bare_name.size() && bare_name[end] >= '0' && bare_name[end] <= '9') ++end;
  return end > first && (end == bare_name.size() || bare_name[end] == '.');
}

// The identity of the file at the path; a failure to tell is raised.
std::string IdentityOf(RunState& run, std::string_view path, ProgramPlace place) {
  std::string identity;
  CheckService(run.dos, run.dos.GetIdentity(path, identity), place);
  return identity;
}

// The interpreter must be able to run before anything is changed: a copy that
// cannot start would find the installed screen set aside already. Gives its
// identity.
std::string CheckInterpreter(RunState& run, ProgramPlace place) {
  std::string interpreter = InterpreterPath(run, place);
  DosStatus checked = run.dos.CheckProgram(interpreter);
  if (std::optional<ErrorNumber> failure = MapDosError(OutcomeOf(run.dos, checked, place))) {
    RaiseError(*failure, place,
               std::string(*failure == error_number::kFileNotFound
                               ? "COMSPEC names no file: "
                               : "COMSPEC names no program to run: ") +
                   AccountOf(checked));
  }
  return IdentityOf(run, interpreter, place);
}

// An installed file that the run does not set aside: the reason why.
[[noreturn, gnu::noinline]] void RefuseInstalled(RunState& run, const ConfigLines& lines,
                                                 std::string_view name, const char* why) {
  RaiseError(error_number::kPathAccessError, rotation_place::kPlanInstallation,
             DescribeInstalled(run, lines, name) + why);
}

// The interpreter's syntax and a mark for each byte it refuses, quotes or
// writes otherwise, made once for all the paths of a plan.
struct PathSigns {
  static constexpr std::uint8_t kRefused = 1;
  static constexpr std::uint8_t kQuoted = 2;
  static constexpr std::uint8_t kOtherSeparator = 4;  // one the interpreter writes otherwise
  InterpreterSyntax syntax;
  std::uint8_t marks[256] = {};
};

PathSigns MarkPathSigns(const InterpreterSyntax& syntax) {
  PathSigns signs;
  signs.syntax = syntax;
  for (int c = 0; c < 0x20; ++c) signs.marks[c] = PathSigns::kRefused;
  for (char c : syntax.refused_signs) {
    signs.marks[static_cast<unsigned char>(c)] |= PathSigns::kRefused;
  }
  for (char c : syntax.quoted_signs) {
    signs.marks[static_cast<unsigned char>(c)] |= PathSigns::kQuoted;
  }
  for (char c : {'\\', '/'}) {
    if (syntax.separator != 0 && c != syntax.separator) {
      signs.marks[static_cast<unsigned char>(c)] |= PathSigns::kOtherSeparator;
    }
  }
  return signs;
}

// A path that no copy command may hold: one with a sign that no quoting keeps
// from the interpreter, or one longer than it takes. Kept out of the check, so
// that the check itself builds no text.
[[noreturn, gnu::noinline]] void RefuseCommandPath(const InterpreterSyntax& syntax,
                                                   std::initializer_list<std::string_view> parts,
                                                   bool refused_sign) {
  constexpr ProgramPlace kPlace = rotation_place::kCopyScreenSet;
  std::string path;
  for (std::string_view part : parts) path.append(part);
  if (refused_sign) {
    RaiseError(error_number::kIllegalCall, kPlace,
               "\"" + path + "\": the path holds a sign that no quoting keeps from the interpreter");
  }
  RaiseError(error_number::kIllegalCall, kPlace,
             "\"" + path + "\": longer than the " + std::to_string(syntax.longest_path) +
                 " characters of a path that the interpreter takes");
}

// The marks of every byte of the text: one look at each.
std::uint8_t SignsOf(const PathSigns& signs, std::string_view text) {
  std::uint8_t found = 0;
  for (char c : text) found |= signs.marks[static_cast<unsigned char>(c)];
  return found;
}

// A path made of the parts, whose bytes bear the marks found, checked for a
// copy command: the size it takes there, quoted when it holds a sign the
// interpreter would act on.
std::size_t CheckCommandPath(const PathSigns& signs, std::uint8_t found,
                             std::initializer_list<std::string_view> parts) {
  const InterpreterSyntax& syntax = signs.syntax;
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  if ((found & PathSigns::kRefused) != 0 ||
      (syntax.longest_path != 0 && size > syntax.longest_path)) {
    RefuseCommandPath(syntax, parts, (found & PathSigns::kRefused) != 0);
  }
  return (found & PathSigns::kQuoted) != 0 ? size + 2 : size;
}

// The checked path written at out; gives the end of what was written.
char* PutCommandPath(const PathSigns& signs, char* out,
                     std::initializer_list<std::string_view> parts, std::uint8_t found) {
  bool quote = (found & PathSigns::kQuoted) != 0;
  if (quote) *out++ = '"';
  char* from = out;
  for (std::string_view part : parts) out = std::copy(part.begin(), part.end(), out);
  // The file calls that found the files take either separator; an interpreter
  // that reads "/" as a switch gets its own. Most paths hold none to change.
  if ((found & PathSigns::kOtherSeparator) != 0) {
    for (char* c = from; c != out; ++c) {
      if (*c == '\\' || *c == '/') *c = signs.syntax.separator;
    }
  }
  if (quote) *out++ = '"';
  return out;
}

// The parts of one copy command's paths, and whether each is quoted.
struct CopyPaths {
  std::string_view directory;
  std::string_view name;
  std::string_view base;
  std::string_view extension;
  std::uint8_t source_signs = 0;  // the marks found in each path's bytes
  std::uint8_t target_signs = 0;
};

constexpr std::string_view kCopy = "copy ";
constexpr std::string_view kToNul = " > nul";

// The copy command of the checked paths written at out, whose room the sizes
// that CheckCommandPath gave have made.
void PutCopyCommand(const PathSigns& signs, const CopyPaths& paths, char* out) {
  out = std::copy(kCopy.begin(), kCopy.end(), out);
  out = PutCommandPath(signs, out, {paths.directory, paths.name}, paths.source_signs);
  *out++ = ' ';
  out = PutCommandPath(signs, out, {paths.base, paths.extension}, paths.target_signs);
  std::copy(kToNul.begin(), kToNul.end(), out);
}

// A copy command longer than the interpreter takes; its text is made only here.
[[noreturn, gnu::noinline]] void RefuseCommand(const PathSigns& signs, const CopyPaths& paths,
                                               std::size_t size) {
  std::string command(size, '\0');
  PutCopyCommand(signs, paths, command.data());
  RaiseError(error_number::kIllegalCall, rotation_place::kPlanInstallation,
             "\"" + command + "\": longer than the " +
                 std::to_string(signs.syntax.longest_command) + " bytes the interpreter takes");
}

}  // namespace

SourceList ListScreenSet(RunState& run, const ConfigLines& lines) {
  constexpr ProgramPlace kPlace = rotation_place::kListScreenSet;
  if (lines.screen_number.find_first_of(kSignsNoNumberHolds) != std::string::npos) {
    RaiseError(error_number::kBadFileName, kPlace,
               "the number line \"" + lines.screen_number + "\" holds one of * ? \\ / :");
  }
  // The list's own record of its 257 entries.
  if (ClaimMemory(run.dos, kSourceListEntries * 4, rotation_place::kClaimSourceList) !=
      MemoryAnswer::kGranted) {
    RaiseError(error_number::kOutOfMemory, kPlace);
  }
  SourceList sources;
  std::string pattern =
      JoinText(run.dos, kPlace, {lines.screen_directory, lines.screen_number, ".*"});
  for (std::string_view name = FindFirstName(run, pattern, rotation_place::kListSetMembers);
       !name.empty(); name = FindNextName(run)) {
    // A set that does not end by the list's last entry would be installed only
    // in part.
    if (sources.names.size() == kSourceListEntries - 2) {
      RaiseError(error_number::kOutOfTextRoom, kPlace,
                 pattern + ": a set holds at most 255 files");
    }
    if (sources.names.empty()) {
      sources.names.Reserve(kSourceListEntries - 2);
      sources.identities.Reserve(kSourceListEntries - 2);
    }
    ClaimTextSpace(run.dos, kPlace, name.size() + run.listing.area.found_identity.size());
    sources.names.Add(name);
    sources.identities.Add(run.listing.area.found_identity);
  }
  sources.count = sources.names.size();
  return sources;
}

InstallationPlan PlanInstallation(RunState& run, std::string_view config_filename,
                                  const ConfigLines& lines, const SourceList& sources) {
  constexpr ProgramPlace kPlace = rotation_place::kPlanInstallation;
  InstallationPlan plan;
  if (sources.count == 0) {
    if (kWritesDiagnostics) {
      run.dos.WriteDiagnostic("kestrn: warning: no file of set " + lines.screen_number + " in " +
                            DescribeName(run.dos, lines.screen_directory) +
                            ": nothing installed, the installed screen stays");
    }
    return plan;
  }
  // A wildcard would take files of any name in the target's directory for the
  // installed screen, to set aside and delete.
  if (lines.target_base.find_first_of("*?") != std::string::npos) {
    RaiseError(error_number::kBadFileName, kPlace,
               "the target line \"" + lines.target_base + "\" holds * or ?");
  }

  const PathSigns signs = MarkPathSigns(run.dos.GetInterpreterSyntax());
  // The paths differ by the name alone: the directory's and the base's signs
  // are looked for once.
  const std::uint8_t directory_signs = SignsOf(signs, lines.screen_directory);
  const std::uint8_t base_signs = SignsOf(signs, lines.target_base);
  CopyPaths paths{lines.screen_directory, {}, lines.target_base, {}};
  for (std::size_t i = 0; i < sources.count; ++i) {
    std::string_view name = sources.names[i];
    if (lines.screen_directory.size() + name.size() > kTextLimit) {
      RaiseError(error_number::kTextTooLong, kPlace);
    }
    paths.name = name;
    paths.source_signs = directory_signs | SignsOf(signs, name);
    std::size_t source_size =
        CheckCommandPath(signs, paths.source_signs, {lines.screen_directory, name});
    paths.extension = ExtensionOf(name);
    std::size_t target_length = lines.target_base.size() + paths.extension.size();
    if (target_length > kTextLimit) RaiseError(error_number::kTextTooLong, kPlace);
    paths.target_signs = base_signs | SignsOf(signs, paths.extension);
    std::size_t target_size =
        CheckCommandPath(signs, paths.target_signs, {lines.target_base, paths.extension});
    std::size_t size = kCopy.size() + source_size + 1 + target_size + kToNul.size();
    if (size > kTextLimit) RaiseError(error_number::kTextTooLong, kPlace);
    if (std::size_t longest = signs.syntax.longest_command; longest != 0 && size > longest) {
      RefuseCommand(signs, paths, size);
    }
    if (plan.copies.empty()) plan.copies.Reserve(sources.count);
    ClaimTextSpace(run.dos, kPlace, size + target_length);
    // Both texts are written where the plan keeps them.
    auto [command, target] = plan.copies.Append(size, target_length);
    PutCopyCommand(signs, paths, command);
    std::copy(paths.extension.begin(), paths.extension.end(),
              std::copy(lines.target_base.begin(), lines.target_base.end(), target));
  }
  // What the run must never take for the installed screen, by identity: the
  // configuration, the interpreter, the members of the set being installed,
  // and the files of every other set.
  std::string configuration = IdentityOf(run, config_filename, kPlace);
  std::string interpreter = CheckInterpreter(run, kPlace);
  plan.target_directory = MakeText(run.dos, kPlace, SplitPath(lines.target_base).directory);
  // One index: the set's members first, then filled anew for each later question.
  TextIndex members(sources.count);
  for (std::size_t i = 0; i < sources.count; ++i) members.Add(sources.identities[i]);
  // The identity of each file listed; plan.installed_names holds their names
  // in the same order until the repeats are taken out.
  TextList installed_identities;
  // A set usually replaces one of about its size: no doubling on the way.
  installed_identities.Reserve(sources.count);
  plan.installed_names.Reserve(sources.count);
  bool named_as_a_set = false;
  std::string_view name =
      FindFirstWholeName(run, JoinText(run.dos, kPlace, {lines.target_base, ".*"}),
                         rotation_place::kListInstalledFiles);
  while (!name.empty()) {
    const FindArea& found = run.listing.area;
    // A read-only file would stop the setting aside halfway; a member of the
    // set would be gone before it is copied; the configuration and the
    // interpreter are no installed screen.
    if ((found.found_attributes & dos_attribute::kReadOnly) != 0) {
      RefuseInstalled(run, lines, name, ": read-only, so it cannot be deleted");
    }
    if (members.Find(found.found_identity)) {
      RefuseInstalled(run, lines, name,
                      ": a file of the set being installed, so it is not deleted as the "
                      "installed screen");
    }
    if (found.found_identity == configuration) {
      RefuseInstalled(run, lines, name,
                      ": the configuration file itself, so it is not deleted as the installed "
                      "screen");
    }
    if (found.found_identity == interpreter) {
      RefuseInstalled(run, lines, name,
                      ": the interpreter that COMSPEC names, so it is not deleted as the "
                      "installed screen");
    }
    ClaimTextSpace(run.dos, kPlace, name.size() + found.found_identity.size());
    installed_identities.Add(found.found_identity);
    plan.installed_names.Add(name);
    named_as_a_set = named_as_a_set || NamesANumberedSet(name);
    name = FindNextName(run);
  }
  // A numbered set's file may stand under the target's name: the target in the
  // screen directory, by whatever spelling. Only such a name can be one (a
  // hard link under another name takes nothing from the set when it goes).
  if (named_as_a_set) {
    TextIndex& installed = members;
    installed.Reset(installed_identities.size());
    for (std::string_view identity : installed_identities) installed.Add(identity);
    for (std::string_view set_file =
             FindFirstName(run, JoinText(run.dos, kPlace, {lines.screen_directory, "*.*"}),
                           rotation_place::kListEverySet);
         !set_file.empty(); set_file = FindNextName(run)) {
      if (!NamesANumberedSet(set_file)) continue;
      if (std::optional<std::size_t> clash = installed.Find(run.listing.area.found_identity)) {
        RefuseInstalled(run, lines, plan.installed_names[*clash],
                        ": a file of another screen set, so it is not deleted as the installed "
                        "screen");
      }
    }
  }
  // A target there that is none of the installed files (a hidden or system
  // file, a directory, a link on the host) would stop the copies only after the
  // installed screen is gone.
  TextIndex& installed_extensions = members;
  std::string_view base_name = SplitPath(lines.target_base).last;
  bool indexed = false;
  auto index_extensions = [&](const TextList& names) {
    indexed = true;
    installed_extensions.Reset(names.size());
    bool repeated = false;
    for (std::string_view installed_name : names) {
      if (!installed_extensions.Add(ExtensionAfterBaseName(base_name, installed_name))) {
        repeated = true;
      }
    }
    return repeated;
  };
  // Names that differ only in case on the host are listed twice and deleted
  // once, where they were first listed. Equal names have equal extensions, so
  // only a listing whose extensions repeat can hold them, and DOS's own names
  // never repeat. The names listed stay while the index of extensions is read.
  TextList listed;
  if (!run.dos.NamesAreDosOwn() && index_extensions(plan.installed_names)) {
    listed = std::move(plan.installed_names);
    plan.installed_names = TextList();
    TextIndex names(listed.size());
    for (std::string_view listed_name : listed) {
      if (names.Add(listed_name)) plan.installed_names.Add(listed_name);
    }
  }
  // Each copy's target is the base and its member's extension. The set and
  // the screen it replaces are mostly listed in the same order: the installed
  // name at the member's place, spelled as the target's last part, is that
  // target, and the index is made only for a member that has no such name.
  const std::size_t directory_size = lines.target_base.size() - base_name.size();
  for (std::size_t i = 0; i < sources.count; ++i) {
    std::string_view target = plan.copies.Target(i);
    if (i < plan.installed_names.size() &&
        target.substr(directory_size) == plan.installed_names[i]) {
      continue;
    }
    if (!indexed) index_extensions(plan.installed_names);
    if (installed_extensions.Find(ExtensionOf(sources.names[i]))) continue;
    if (ProbeEntry(run, target, kPlace, rotation_place::kProbeTarget) == OpenableEntry::kFile) {
      RaiseError(error_number::kPathAccessError, kPlace,
                 DescribeName(run.dos, target) +
                     ": there already as a hidden or system file or a link, which the copy "
                     "cannot replace");
    }
  }
  return plan;
}

std::string CommandPath(RunState& run, std::string_view path) {
  const PathSigns signs = MarkPathSigns(run.dos.GetInterpreterSyntax());
  std::uint8_t found = SignsOf(signs, path);
  std::string written(CheckCommandPath(signs, found, {path}), '\0');
  PutCommandPath(signs, written.data(), {path}, found);
  return written;
}

namespace {

void RemoveSetAsideScreen(RunState& run, const InstallationPlan& plan) {
  if (plan.copies.empty()) return;
  // The new screen is whole by now: files that cannot be removed stay hidden,
  // and a later run removes them.
  DosStatus removed = run.dos.RemoveSetAside(plan.target_directory);
  if (MapDosError(OutcomeOf(run.dos, removed, rotation_place::kRemoveSetAside)) &&
      kWritesDiagnostics) {
    std::string account = AccountOf(removed);
    run.dos.WriteDiagnostic("kestrn: warning: removing the set-aside screen: " +
                            (account.empty() ? DescribeName(run.dos, plan.target_directory)
                                             : account) +
                            ": the old screen's hidden files stay until a later run removes them");
  }
}

}  // namespace

void InstallScreenSet(RunState& run, const ConfigLines& lines, const InstallationPlan& plan) {
  SetAsideScreen aside;
  aside.Reserve(plan.installed_names.size());
  std::size_t begun = 0;
  try {
    run.step = "setting an installed file aside";
    SetAsideSearch search;
    std::string_view base_name = SplitPath(lines.target_base).last;
    for (std::string_view name : plan.installed_names) {
      // Where the listing gave each file's one name, that name is the file.
      if (run.dos.NamesAreDosOwn()) {
        SetAsideNamedFile(run, search, plan.target_directory, name, aside);
        continue;
      }
      SetText(run.dos, rotation_place::kSetAsideInstalledScreen, search.pattern,
              {lines.target_base, ExtensionAfterBaseName(base_name, name)});
      SetAsideMatchingFiles(run, search, aside);
    }
    PrintLine(run, {console_text::kMovingScreen});
    // COMSPEC read once for all the copies; a plan without copies needs none.
    std::string interpreter =
        plan.copies.empty() ? std::string() : InterpreterPath(run, rotation_place::kRunCommand);
    std::string tail;
    for (const CopyStep& copy : plan.copies) {
      ++begun;
      CopyScreenFile(run, copy, interpreter, tail);
    }
  } catch (const RaisedError&) {
    // Every installed file was set aside, so what stands under a target's name
    // now is this run's copy, whole or in part; the old screen takes its place.
    // A host that could not set them all aside gets back those it did.
    for (std::size_t i = 0; i < begun; ++i) DeleteQuietly(run, plan.copies[i].target);
    PutBackSetAsideFiles(run, aside);
    throw;
  }
  RemoveSetAsideScreen(run, plan);
}

}  // namespace kestrion
