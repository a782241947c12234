// Every text the run shows, byte for byte as a BBS's event batch file and its
// sysop know them: on the console channel (each line ended there by CR LF), by
// the string service before the run begins, and the report of an untrapped
// error on the display. The diagnostics on standard error are no console text.
#pragma once

#include <array>
#include <string_view>

namespace kestrion::console_text {

// The start-up refusals, by the string service, with no line end.
inline constexpr std::string_view kNoDos2 = "No DOS 2.0+";
inline constexpr std::string_view kProgramTooBig = "Program too big";

// The banner of a run, which --version shows alone.
inline constexpr std::string_view kVersionLine = "Kestrion  version 3.1";
inline constexpr std::string_view kBannerRightsLine =
    "Copyright (C) 2026 the Kestrion developers.";

// The usage screen, for a command line that names no one file, and for --help.
inline constexpr std::array<std::string_view, 13> kUsageScreen = {
    "",
    kVersionLine,
    "(C) 2026 the Kestrion developers.  All rights reserved.",
    "",
    "",
    "Usage:",
    "",
    "kestrn config_filename",
    "kestrn --check config_filename",
    "",
    "     config_filename is the name of the configuration file.",
    "     --check shows what a run would do, and changes nothing.",
    "",
};

// The steps of a run; the last line ends with the number of the set installed.
inline constexpr std::string_view kMovingScreen = "Now moving screen.";
inline constexpr std::string_view kUpdatingConfig = "Now updating .CFG file.";
inline constexpr std::string_view kCompletedScreen = "Kestrion completed.  You are using screen #";

// What a check shows after the banner in place of a run's steps: the set and
// its directory (or that it has no file), each installed file to delete, the
// interpreter and each copy command, the next set, then that it is done.
inline constexpr std::string_view kPlanSet = "Set ";
inline constexpr std::string_view kPlanSetIn = " in ";
inline constexpr std::string_view kPlanNoFile = ": no file, so nothing is installed";
inline constexpr std::string_view kPlanDelete = "Delete ";
inline constexpr std::string_view kPlanCopyBy = "Copy by ";
inline constexpr std::string_view kPlanCommand = "  ";
inline constexpr std::string_view kPlanNextSet = "Next set ";
inline constexpr std::string_view kPlanChecked =
    "Checked: a run would do the above.  Nothing was changed.";

// The handlers' messages: the configuration missing (exit code 2), and any
// other error, after its number (exit code 1).
inline constexpr std::string_view kConfigMissing =
    "Configuration file is missing.  Process aborted.";
inline constexpr std::string_view kErrorOccurred =
    " has occurred.  Please inform Tobrin so that he";
inline constexpr std::string_view kErrorOccurredEnd =
    "can make corrections to Kestrion.  Process aborted.";

// The report of an error that no handler takes, on the display:
// "Error" N " at pgm-ctr:" P, each number after a blank.
inline constexpr std::string_view kReportError = "Error";
inline constexpr std::string_view kReportAt = " at pgm-ctr:";

}  // namespace kestrion::console_text
