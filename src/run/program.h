// One whole run of the program on the given services, from the command tail to
// the exit code.
#pragma once

#include <span>
#include <string_view>

#include "errors/diagnostics.h"
#include "run/run_state.h"
#include "system/dos_services.h"

namespace kestrion {

// Paragraphs of 16 bytes that the original program needs to run.
inline constexpr std::uint32_t kParagraphsNeeded = 5305;

// What a host adds to the program's own rules.
struct HostConventions {
  // "--help", "--version" and "--check" are understood on every host; "/?" and
  // "/CHECK" (in any case) only where options are written so and "/?" can never
  // name a file (DOS and Windows).
  bool slash_options = false;
  // The lines that "--help" (and "/?" where it asks for help) shows below the
  // usage screen: the host's options, environment and where to read more. The
  // usage screen of a wrong command line stays as it is.
  std::span<const std::string_view> help_lines = {};
  // What the start-up check asks of the largest block, counted from the start
  // of the program's memory.
  std::uint32_t paragraphs_needed = kParagraphsNeeded;
  // The widest line of a check's plan, longer ones going on in lines of their
  // own; 0 for no limit.
  std::size_t plan_columns = 0;
  // How the plan shows bytes from 80h where the host writes diagnostics (the
  // plan's bytes are shown as theirs are).
  HighBytes plan_high_bytes = HighBytes::kUtf8;
};

ExitCode RunKestrion(DosServices& dos, const HostConventions& conventions = {});

}  // namespace kestrion
