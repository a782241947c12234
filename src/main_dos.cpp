// KESTRN.EXE: installs the next screen set named by a configuration file, on DOS.
#include "run/program.h"
#include "system/dos/dos_calls.h"
#include "system/dos/int21_dos_services.h"

extern "C" {
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];

std::uint16_t kestrion_psp_segment;
volatile std::uint8_t kestrion_critical_ran;
volatile std::uint8_t kestrion_critical_code;
std::uint8_t kestrion_fail_allowed;

// Called by start.S once the segments, the stack and the zeroed data are ready.
[[noreturn]] KESTRION_STACK_ARGUMENTS void kestrion_dos_main() {
  for (Constructor* constructor = __init_array_start; constructor != __init_array_end;
       ++constructor) {
    (*constructor)();
  }
  int code = 0;
  {
    kestrion::Int21DosServices dos;
    // A line of all 80 columns would leave the cursor on the next line.
    code = kestrion::RunKestrion(dos, {.slash_options = true,
                                       .paragraphs_needed = kestrion::ParagraphsToRun(),
                                       .plan_columns = 79});
  }
  kestrion_exit(static_cast<std::uint32_t>(code));
}
}
