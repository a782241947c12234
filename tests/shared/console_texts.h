// What kestrn prints, byte for byte, as the tests expect it.
#pragma once

#include <string>
#include <string_view>

namespace kestrion::testing {

inline const std::string kBanner =
    "Kestrion  version 3.1\r\n"
    "Copyright (C) 2026 the Kestrion developers.\r\n";

inline const std::string kUsage =
    "\r\n"
    "Kestrion  version 3.1\r\n"
    "(C) 2026 the Kestrion developers.  All rights reserved.\r\n"
    "\r\n"
    "\r\n"
    "Usage:\r\n"
    "\r\n"
    "kestrn config_filename\r\n"
    "kestrn --check config_filename\r\n"
    "\r\n"
    "     config_filename is the name of the configuration file.\r\n"
    "     --check shows what a run would do, and changes nothing.\r\n"
    "\r\n";

inline const std::string kMissingLine = "Configuration file is missing.  Process aborted.\r\n";
inline const std::string kMovingLine = "Now moving screen.\r\n";
inline const std::string kUpdatingLine = "Now updating .CFG file.\r\n";
// Followed by the installed number and CR LF.
inline const std::string kCompletedText = "Kestrion completed.  You are using screen #";

// The general handler's two lines for an error number's text (" 75", say).
inline std::string GeneralMessage(std::string_view number_text) {
  return std::string(number_text) +
         " has occurred.  Please inform Tobrin so that he\r\n"
         "can make corrections to Kestrion.  Process aborted.\r\n";
}

}  // namespace kestrion::testing
