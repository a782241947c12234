// One whole run of the program on the given services, from the command tail to
// the exit code.
#pragma once

#include "run_state.h"
#include "system/dos_services.h"

namespace kestrion {

// Paragraphs of 16 bytes that the original program needs to run.
inline constexpr std::uint32_t kParagraphsNeeded = 5305;

// What a host adds to the program's own rules.
struct HostConventions {
  // "--help" and "--version" are understood on every host; "/?" only where it
  // is the usual way to ask for help and can never name a file (DOS and Windows).
  bool slash_question_shows_usage = false;
  // What the start-up check asks of the largest block, counted from the start
  // of the program's memory.
  std::uint32_t paragraphs_needed = kParagraphsNeeded;
};

ExitCode RunKestrion(DosServices& dos, const HostConventions& conventions = {});

}  // namespace kestrion
