#include "run/rotation/config_file.h"

#include <array>
#include <optional>
#include <string>

#include "run/channels/channel_places.h"
#include "run/rotation/rotation_places.h"
#include "run/run_diagnostics.h"
#include "run/service_checks.h"

namespace kestrion {
#ifndef KESTRION_DOS_RUNTIME
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string LineNumbered(std::size_t index) { return "line " + std::to_string(index + 1); }

// The form the file's first bytes tell; one the host does not read is refused
// now, before a line of it is taken for a name.
TextForm TextFormOfFile(RunState& run, std::string_view config_filename, ChannelNumber channel) {
  TextForm form = run.dos.GetTextForm(FirstBytesOf(run.channels, channel));
  if (form == TextForm::kUtf16) {
    RaiseError(error_number::kBadFileMode, rotation_place::kReadConfigText,
               DescribeName(run.dos, config_filename) +
                   ": saved as UTF-16 (\"Unicode\"), a form this program does not read: save it "
                   "as UTF-8 or ANSI");
  }
  return form;
}

// The lines as the program's text, in the form they settle.
void TakeAsText(RunState& run, std::string_view config_filename, ConfigLines& lines) {
  std::array<std::string*, 3> each = {&lines.target_base, &lines.screen_directory,
                                      &lines.screen_number};
  lines.form = run.dos.SettleTextForm(lines.form, {*each[0], *each[1], *each[2]});
  for (std::size_t i = 0; i < each.size(); ++i) {
    std::optional<std::string> text = run.dos.TextOfLine(lines.form, *each[i]);
    if (!text) {
      RaiseError(error_number::kBadFileMode, rotation_place::kReadConfigText,
                 DescribeName(run.dos, config_filename) + ": " + LineNumbered(i) +
                     " holds bytes that are no text of this host's code page");
    }
    if (*text != *each[i]) *each[i] = MakeText(run.dos, rotation_place::kReadConfigText, *text);
  }
}

}  // namespace
#endif

void RestoreConfigFile(RunState& run, std::string_view config_filename) {
  // A name that the open refuses, or a built-in device, has no file to put back.
  if (!NameReachesDos(config_filename)) return;
  // Until it is in place the configuration is missing: a failure here ends the
  // run as the open's would, with the reason in the diagnostic.
  SetErrorPhase(run.errors, ErrorPhase::kMissingConfigHandler);
  bool restored = false;
  // A check changes nothing: it only says that a run would put it back first.
  CheckService(run.dos, run.dos.RestoreReplacement(config_filename, run.checking, restored),
               rotation_place::kRestoreConfigFile);
  if (run.checking && restored && kWritesDiagnostics) {
    run.dos.WriteDiagnostic("kestrn: warning: " + DescribeName(run.dos, config_filename) +
                            ": a run would first put in place the new configuration that a "
                            "killed run left beside it; a check reads none");
  }
}

ConfigLines ReadConfigLines(RunState& run, std::string_view config_filename) {
#ifndef KESTRION_DOS_RUNTIME
  // The lock before the first open: a run that waits holds the configuration
  // open nowhere, and opens it only once the run ahead has put its new one in
  // place, which a share may show for a moment as no file at all. A lock that
  // fails is the run's failure, as it is once the file is open.
  SetErrorPhase(run.errors, ErrorPhase::kGeneralErrorHandler);
  LockChannelName(run.dos, config_filename, run.checking);
#endif
  SetErrorPhase(run.errors, ErrorPhase::kMissingConfigHandler);
  ChannelNumber channel = LowestFreeChannel(run.channels);
  OpenChannel(run.dos, run.channels, config_filename, Direction::kInput, channel);
  SetErrorPhase(run.errors, ErrorPhase::kGeneralErrorHandler);
  // One run at a time: another run may have replaced the file while this one
  // waited for its lock, and then the new file is the one to read. A check
  // waits for no run.
  // A file system whose files never look the same twice must not hold the run
  // for ever: so many replacements in a row are no run's.
  constexpr int kMostReplacements = 100;
  for (int replaced = 0;
       !LockChannelFile(run.dos, run.channels, channel, config_filename, run.checking);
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
#ifndef KESTRION_DOS_RUNTIME
  lines.form = TextFormOfFile(run, config_filename, channel);
#endif
  for (std::string* line : {&lines.target_base, &lines.screen_directory, &lines.screen_number}) {
    if (!AtEndOfData(run.dos, run.channels, channel)) {
      *line = ReadLine(run.dos, run.channels, channel);
    }
  }
  CloseChannel(run.dos, run.channels, channel);
#ifndef KESTRION_DOS_RUNTIME
  TakeAsText(run, config_filename, lines);
#endif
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
  std::array<std::string_view, 3> written = {lines.target_base, lines.screen_directory,
                                             lines.screen_number};
#ifndef KESTRION_DOS_RUNTIME
  // Each line in the file's own form, known to have one before the file is touched.
  std::array<std::string, 3> in_form;
  for (std::size_t i = 0; i < written.size(); ++i) {
    std::optional<std::string> line = run.dos.LineOfText(lines.form, written[i]);
    if (!line) {
      RaiseError(error_number::kBadFileMode, rotation_place::kWriteConfigText,
                 DescribeName(run.dos, config_filename) + ": " + LineNumbered(i) +
                     " has no form in the file's code page");
    }
    in_form[i] = std::move(*line);
    written[i] = in_form[i];
  }
#endif
  ChannelNumber channel = LowestFreeChannel(run.channels);
  // DOS 2 cannot make the new file beside the old one (5Ah is DOS 3's): there
  // the file is rewritten over its old bytes, as it always was.
  OutputWay way =
      run.dos.GetVersion().major >= 3 ? OutputWay::kByReplacement : OutputWay::kInPlace;
  OpenChannel(run.dos, run.channels, config_filename, Direction::kOutput, channel, way);
#ifndef KESTRION_DOS_RUNTIME
  // A file that began with the UTF-8 mark keeps it.
  if (lines.form == TextForm::kUtf8WithMark) WriteText(run.dos, run.channels, channel, kUtf8Mark);
#endif
  for (std::string_view line : written) {
    WriteText(run.dos, run.channels, channel, line);
    WriteLineEnd(run.dos, run.channels, channel);
  }
  // The new lines take the old ones' place only now, and a failure to put them
  // there is the run's failure.
  CloseChannel(run.dos, run.channels, channel);
}

}  // namespace kestrion
