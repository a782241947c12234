#include "run/rotation/screen_number.h"

#include <cstdint>

#include "run/rotation/file_operations.h"
#include "run/rotation/rotation_places.h"
#include "run/rotation/text_to_number.h"

namespace kestrion {

void AdvanceScreenNumber(RunState& run, ConfigLines& lines) {
  constexpr ProgramPlace kPlace = rotation_place::kAdvanceScreenNumber;
  std::int16_t screen_value = 0;
  ToInteger16(TextToNumber(lines.screen_number), screen_value, run.errors.pending_numeric);
  // 16-bit two's complement: 32767 is followed by -32768.
  screen_value = static_cast<std::int16_t>(static_cast<std::uint16_t>(screen_value) + 1u);
  lines.screen_number = MakeText(run.dos, kPlace, TrimLeadingBlanks(NumberText(screen_value)));

  std::string pattern =
      JoinText(run.dos, kPlace, {lines.screen_directory, lines.screen_number, ".*"});
  if (FindFirstName(run, pattern, rotation_place::kTestNextSet).empty()) {
    lines.screen_number = MakeText(run.dos, kPlace, "1");
  }
}

}  // namespace kestrion
